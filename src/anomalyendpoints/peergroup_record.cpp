/*
 * Writes peer groups and the flags they were learned with as one JSON text, assembled from
 * ready-made member strings rather than a JSON tree, so member order and blanks are fixed by the
 * code. PeerGroupRecord puts the header first and then the two stream objects, in which flag
 * members come before the peer arrays. PeerGroupAnswer takes a finished record and extends it with
 * the landing place, so it has to run after producing.
 */
#include "anomalyendpoints/peergroup_record.h"

#include <vector>

#include "anomaly/textform.h"
#include "anomalyendpoints/json_text.h"

namespace anomalyendpoints {
namespace {

namespace jt = jsontext;

// The first entry of a flag list is its type, compared in lower case; an empty list matches no
// type.
bool HasType(const std::vector<std::string>& list, const char* type) {
  return !list.empty() && textform::Lower(list[0]) == type;
}

// A decimal text from the producer, written as a number.
std::string Decimal(const std::string& text) { return jt::IsJsonNumber(text) ? text : std::string("-1"); }

}  // namespace

// ".5" becomes "0.5" and is returned as text, so its digits stay exactly as given. "-.5" does not
// start with a dot, so it takes the second route and is read as a real and written anew.
std::string FlagNumber(const std::string& value) {
  std::string text = !value.empty() && value.front() == '.' ? "0" + value : value;
  if (jt::IsJsonNumber(text)) return text;
  return jt::Number(textform::RealOrZero(value));
}

std::string NumericStreams(const peergroupanalysis::Flags& flags,
                           const peergroupanalysis::NumericValues& groups) {
  if (groups.empty()) return "{}";
  std::vector<std::string> members;
  static const char* const kSuffixes[] = {"_threshnumber", "_lag", "_zthresh", "_influence"};
  for (const auto& [topic, list] : flags) {
    if (!HasType(list, "numeric")) continue;
    // Index 0 holds the type, so the values start at 1 and the suffix index is one lower. For
    // topic "temp" the list {"numeric","200","5","3.5","0.5"} gives temp_threshnumber 200,
    // temp_lag 5, temp_zthresh 3.5 and temp_influence 0.5.
    for (size_t position = 1; position <= 4; ++position) {
      // A numeric topic always has the four values; a shorter list only comes
      // from a damaged flags map and gets its missing values as 0.
      const std::string value = position < list.size() ? list[position] : "0";
      members.push_back(jt::Member(topic + kSuffixes[position - 1], FlagNumber(value)));
    }
  }
  // Peers are stored under the bare field name, which is the name parsejsonpeers looks up; the
  // suffixes above keep the flag members apart from it.
  for (const auto& [field, peers] : groups) members.push_back(jt::Member(field, jt::NumberArray(peers)));
  return jt::Object(members);
}

std::string StringStreams(const peergroupanalysis::Flags& flags,
                          const peergroupanalysis::StringValues& groups) {
  if (groups.empty()) return "{}";
  std::vector<std::string> members;
  for (const auto& [topic, list] : flags) {
    if (!HasType(list, "string")) continue;
    members.push_back(jt::Member(topic + "_threshnumber", FlagNumber(list.size() > 1 ? list[1] : "0")));
  }
  for (const auto& [field, peers] : groups) members.push_back(jt::Member(field, jt::StringArray(peers)));
  return jt::Object(members);
}

std::string PeerGroupRecord(const PeerGroupRecordHeader& header, const peergroupanalysis::Flags& flags,
                            const peergroupanalysis::PeerGroups& groups) {
  std::vector<std::string> members;
  members.push_back(jt::Member("CreatedOn", jt::String(header.created_on)));
  if (header.file_mode) members.push_back(jt::Member("Topicid", std::to_string(header.topicid)));
  members.push_back(jt::Member("Unixtime", std::to_string(header.unixtime)));
  members.push_back(jt::Member("Produceto", jt::String(header.produceto)));
  members.push_back(jt::Member("Producerid", jt::String(header.producerid)));
  members.push_back(jt::Member("Consumefrom", jt::String(header.consumefrom)));
  if (!header.file_mode) {
    members.push_back(jt::Member("Kafkakey", jt::String(header.kafkakey)));
    // The member name depends on the topic: data read from "sensors" gives "sensors_Kafkakey".
    members.push_back(jt::Member(header.consumefrom + "_Kafkakey", jt::String(header.data_kafkakey)));
  }
  members.push_back(jt::Member("numericstreams", NumericStreams(flags, groups.numeric)));

  std::string record = "{ ";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i > 0) record += ',';
    record += members[i];
  }
  // Added outside the loop because this member follows a comma and a blank, while the others
  // follow a bare comma.
  record += ", " + jt::Member("stringstreams", StringStreams(flags, groups.strings)) + "}";
  return record;
}

// The training partition is the requested one, so it is -1 when all partitions were read. A
// partition or offset text that is not a JSON number is also written as -1, which keeps the answer
// valid JSON.
std::string PeerGroupAnswer(const std::string& record, const std::string& partition,
                            const std::string& offset, int training_partition) {
  return jt::ExtendRecord(record,
                          {jt::Member("Partition", Decimal(partition)), jt::Member("Offset", Decimal(offset)),
                           jt::Member("TrainingData_Partition", std::to_string(training_partition))});
}

}  // namespace anomalyendpoints
