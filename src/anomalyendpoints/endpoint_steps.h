// Steps the two anomaly endpoints share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace anomalyendpoints {

// The answer when no data came (both endpoints).
inline constexpr char kNoDataAnswer[] =
    "{\"ERROR\":\"Could not retrieve data from Kafka - may want to increase your delay parameter or check if "
    "Kafka running\"}";

// "{"ERROR":"TARN cannot parse the json in topic:<topic>"}", the topic escaped
// as JSON text needs.
std::string CannotParseAnswer(const std::string& topic);

// The path with every backslash turned into a slash.
std::string Slashes(std::string path);

// The length of the partition list: partitions 0 .. numpartition - 1 when
// partition is -1, else partition alone.
int PartitionCount(int partition, int numpartition);

// The stream reader ends each message with a comma in place of its closing
// brace; this puts the brace back (the last character becomes "}").
std::string RestoreClosingBrace(std::string text);

// A debug console line left open: "[stamp] INFO [<text>" (no closing bracket).
void RequestInfoOpen(std::string_view text);
// A free debug line (no time stamp).
void RequestLine(std::string_view text);

// "<endpoint> Cannot read Training datafile for Topicid=<id> from: <file>; Error=<error>".
std::string CannotReadFileLine(const std::string& endpoint, int64_t topicid, const std::string& file,
                               const std::string& error);

}  // namespace anomalyendpoints
