/*
 * Writes the outcome of an anomaly check as one JSON text. RiskRecord lays down the header, the
 * scores, the counts and the flags in a fixed order and closes with the per-field details from
 * RiskDetails. The check's anomaly counts are used twice, as an object of their own and to decide
 * how each field's anomalies are shown. RiskAnswer then extends a finished record with its
 * partition and offset, so these are in the answer but not in the record.
 */
#include "anomalyendpoints/risk_record.h"

#include <vector>

#include "anomalyendpoints/json_text.h"

namespace anomalyendpoints {
namespace {

namespace jt = jsontext;

// Keeps the answer valid JSON: "42" is written as 42, while an empty or non-numeric text becomes
// -1.
std::string Decimal(const std::string& text) { return jt::IsJsonNumber(text) ? text : std::string("-1"); }

// A field without an entry counts as having no anomalies.
int AnomalyCount(const peergroupanalysis::AnomalyCheck& check, const std::string& field) {
  auto found = check.anomaly_counts.find(field);
  return found == check.anomaly_counts.end() ? 0 : found->second;
}

// A template so that transaction counts and anomaly counts can share it whatever their map types
// are; an empty map gives an object without members.
template <typename Map>
std::string CountsObject(const Map& counts) {
  std::vector<std::string> members;
  for (const auto& [field, count] : counts) members.push_back(jt::Member(field, std::to_string(count)));
  return jt::Object(members);
}

}  // namespace

std::string RiskDetails(const peergroupanalysis::AnomalyCheck& check) {
  static const std::vector<std::string> kNoAnomaly{peergroupanalysis::kNoStringAnomaly};
  std::vector<std::string> members;
  for (const auto& [field, anomalous] : check.anomalous_numeric) {
    // The count decides, not the list: a field with count 0 shows the marker text even if its list
    // holds values.
    const bool none = AnomalyCount(check, field) == 0;
    members.push_back(
        jt::Member("Anomaly_" + field, none ? jt::StringArray(kNoAnomaly) : jt::NumberArray(anomalous)));
    // A field without known peers still gets its Peers_ member, with an empty array, so the two
    // members always come as a pair.
    auto peers = check.numeric_peers.find(field);
    members.push_back(jt::Member(
        "Peers_" + field,
        jt::NumberArray(peers != check.numeric_peers.end() ? peers->second : std::vector<double>{})));
  }
  // String fields go into the same object under the same prefixes, after all numeric ones. Here
  // both the marker and real anomalies are arrays of strings.
  for (const auto& [field, anomalous] : check.anomalous_strings) {
    const bool none = AnomalyCount(check, field) == 0;
    members.push_back(jt::Member("Anomaly_" + field, jt::StringArray(none ? kNoAnomaly : anomalous)));
    auto peers = check.string_peers.find(field);
    members.push_back(jt::Member(
        "Peers_" + field,
        jt::StringArray(peers != check.string_peers.end() ? peers->second : std::vector<std::string>{})));
  }
  return jt::Object(members);
}

std::string RiskRecord(const RiskRecordHeader& header, const peergroupanalysis::Flags& flags,
                       const peergroupanalysis::AnomalyCheck& check) {
  std::vector<std::string> members;
  members.push_back(jt::Member("Createdon", jt::String(header.created_on)));
  if (header.file_mode) members.push_back(jt::Member("Topicid", std::to_string(header.topicid)));
  members.push_back(jt::Member("Unixtime", std::to_string(header.unixtime)));
  members.push_back(jt::Member("Kafkakey", jt::String(header.kafkakey)));
  members.push_back(jt::Member("Consumefrom", jt::String(header.consumefrom)));
  // Topicid and Peergroup appear in file mode only; the other members are written in both modes.
  if (header.file_mode) members.push_back(jt::Member("Peergroup", jt::String(header.peergroup)));
  members.push_back(jt::Member("Inputstream", jt::String(header.inputstream)));
  members.push_back(jt::Member("Producedto", jt::String(header.producedto)));
  members.push_back(jt::Member("Producerid", jt::String(header.producerid)));

  std::vector<std::string> scores;
  for (const auto& [name, value] : check.scores) scores.push_back(jt::Member(name, jt::Number(value)));
  members.push_back(jt::Member("Riskresults", jt::Object(scores)));
  members.push_back(jt::Member("TransactionCounts", CountsObject(check.transaction_counts)));
  members.push_back(jt::Member("AnomalyCounts", CountsObject(check.anomaly_counts)));
  std::vector<std::string> flag_members;
  // Flag values stay strings even where they look like numbers, so a list such as
  // {"numeric","200"} is written as ["numeric","200"].
  for (const auto& [key, list] : flags) flag_members.push_back(jt::Member(key, jt::StringArray(list)));
  members.push_back(jt::Member("Flags", jt::Object(flag_members)));

  std::string record = "{";
  // Each member brings its own trailing comma, which is correct only because Riskdetails always
  // follows as the last member.
  for (const std::string& member : members) record += member + ",";
  return record + "\"Riskdetails\": " + RiskDetails(check) + "}";
}

// With partition "0" and offset "42" the record gains the members Partition 0 and Offset 42,
// written as numbers and not as strings.
std::string RiskAnswer(const std::string& record, const std::string& partition, const std::string& offset) {
  return jt::ExtendRecord(
      record, {jt::Member("Partition", Decimal(partition)), jt::Member("Offset", Decimal(offset))});
}

}  // namespace anomalyendpoints
