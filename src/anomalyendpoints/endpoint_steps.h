// Steps the two anomaly endpoints share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace anomalyendpoints {

// The answer when no data came (both endpoints).
inline constexpr char kNoDataAnswer[] =
    "{\"ERROR\":\"Could not retrieve data from Kafka - may want to increase your delay parameter or check if "
    "Kafka running\"}";

// "{"ERROR":"<text>"}", the text escaped as JSON needs.
std::string ErrorAnswer(const std::string& text);

// "{"ERROR":"TARN cannot parse the json in topic:<topic>"}".
std::string CannotParseAnswer(const std::string& topic);

// The path with every backslash turned into a slash.
std::string Slashes(std::string path);

// The length of the partition list: partitions 0 .. numpartition - 1 when
// partition is -1, else partition alone.
int64_t PartitionCount(int64_t partition, int64_t numpartition);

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

// A document text, or how the request ends.
struct DocumentText {
  bool ended = false;
  std::string answer;  // when ended: the answer body (empty: none)
  std::string text;
};
// Reads a file holding one quoted literal. An unreadable file ends the request
// without an answer (the line of CannotReadFileLine, also sent to the stream
// log); a file that is not one literal ends it with a JSON error naming the
// file (the same line with that reason).
DocumentText ReadDocumentFile(const std::string& endpoint, int64_t topicid, const std::string& file);

// Reads a document text as one object in the lenient way of the stream reader
// and gives it back as compact JSON; nullopt when it is not an object.
std::optional<std::string> LenientDocument(const std::string& text);

}  // namespace anomalyendpoints
