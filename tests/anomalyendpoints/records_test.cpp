// The peer-group record, the risk record and reading peers back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "anomaly/anomalycheck.h"
#include "anomaly/flags.h"
#include "anomalyendpoints/json_text.h"
#include "anomalyendpoints/peergroup_record.h"
#include "anomalyendpoints/peers.h"
#include "anomalyendpoints/risk_record.h"

namespace {

using namespace anomalyendpoints;
using peergroupanalysis::Flags;
using Json = nlohmann::ordered_json;

// Parsed flags; console lines of the analysis are not of interest here.
Flags TrainingFlags(const std::string& text) {
  // A parse failure is recorded as a test failure but does not stop the helper, so the caller goes
  // on with whatever flags came back.
  auto parsed = peergroupanalysis::Getflagstraining(text, peergroupanalysis::kNoTopicId);
  EXPECT_TRUE(parsed.status.ok()) << parsed.status.message();
  return parsed.flags;
}

// The counterpart for prediction flags, whose topics carry conditions such as v1>100 and a score
// such as sc>0.5. A failed parse is reported in the same non-fatal way.
Flags PredictionFlags(const std::string& text) {
  auto parsed = peergroupanalysis::Getflags(text, peergroupanalysis::kNoTopicId);
  EXPECT_TRUE(parsed.status.ok()) << parsed.status.message();
  return parsed.flags;
}

// Runs the analysis on test values against peer values and drops its console output. Values come
// as numeric tests, string tests, numeric peers, string peers, so the two numeric maps are easy to
// swap by mistake.
peergroupanalysis::AnomalyCheck Check(const Flags& flags,
                                      const peergroupanalysis::NumericValues& numeric_tests,
                                      const peergroupanalysis::StringValues& string_tests,
                                      const peergroupanalysis::NumericValues& numeric_peers,
                                      const peergroupanalysis::StringValues& string_peers) {
  testing::internal::CaptureStdout();
  auto check =
      peergroupanalysis::Checkanomaly(flags, numeric_tests, string_tests, numeric_peers, string_peers);
  // Ends the capture. GoogleTest allows one stdout capture at a time, so leaving it open would
  // abort the next test that starts one.
  testing::internal::GetCapturedStdout();
  return check;
}

TEST(FlagNumber, FlagValuesStayJsonNumbers) {
  struct Case {
    const char* value;
    const char* json;
  };
  // Text that already is a JSON number keeps its spelling, so "5.0" and "1e3" are not reformatted.
  // Otherwise the text is repaired: ".5" gains a zero, "+3" loses its sign, "07" its leading zero.
  // Non-numbers and the empty text become 0.
  const Case cases[] = {
      {".5", "0.5"},   {"5", "5"},  {"3.5", "3.5"}, {"300", "300"}, {"5.0", "5.0"}, {"1e3", "1e3"},
      {"-.5", "-0.5"}, {"+3", "3"}, {"abc", "0"},   {"", "0"},      {"07", "7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlagNumber(c.value), c.json) << c.value;
    // Checked apart from the expected text, because the result goes into the records without
    // quotes and a malformed number would break the whole document.
    EXPECT_TRUE(jsontext::IsJsonNumber(FlagNumber(c.value))) << c.value;
  }
}

TEST(PeerGroupRecord, NumericStreamsCarryTheFlagValuesFirst) {
  const Flags flags =
      TrainingFlags("topic=amount,topictype=numeric,threshnumber=.5~topic=City,topictype=string");
  // The topic supplies four flag members ahead of its array. "few" has peers but no topic in the
  // flags, so it contributes just its array, empty as it is.
  EXPECT_EQ(NumericStreams(flags, {{"amount", {1, 2.5}}, {"few", {}}}),
            R"({"amount_threshnumber":0.5,"amount_lag":5,"amount_zthresh":3.5,"amount_influence":0.5,)"
            R"("amount":[1,2.5],"few":[]})");
  // The flags name the topic "City", yet it matches the field "city". It sets no threshnumber, so
  // 300 appears. A string topic gets no lag, zthresh or influence member.
  EXPECT_EQ(StringStreams(flags, {{"city", {"PARIS", "ROME"}}}),
            R"({"city_threshnumber":300,"city":["PARIS","ROME"]})");
  // Without any peer group the objects are empty, flag members included.
  EXPECT_EQ(NumericStreams(flags, {}), "{}");
  EXPECT_EQ(StringStreams(flags, {}), "{}");
}

TEST(PeerGroupRecord, StreamModeTextAndAnswer) {
  PeerGroupRecordHeader header;
  header.created_on = "Thu, 05 May 2022 14:03:07.1234 EDT";
  // This value is above 2^53, so passing it through a double would change its last digits. The
  // record must write it as an integer.
  header.unixtime = 1651773787123456789ULL;
  header.produceto = "peers";
  header.producerid = "producer-1";
  header.consumefrom = "training";
  header.kafkakey = "ZEV-abc";
  header.data_kafkakey = "data-key";
  const Flags flags =
      TrainingFlags("topic=amount,topictype=numeric~topic=city,topictype=string,threshnumber=0.7");
  const std::string record = PeerGroupRecord(header, flags, {{{"amount", {10, 11}}}, {{"city", {"PARIS"}}}});
  // The comparison is exact, down to the blanks after the opening brace and before
  // "stringstreams". The name "training_Kafkakey" is built from consumefrom, while its value comes
  // from data_kafkakey.
  EXPECT_EQ(record,
            R"({ "CreatedOn":"Thu, 05 May 2022 14:03:07.1234 EDT","Unixtime":1651773787123456789,)"
            R"("Produceto":"peers","Producerid":"producer-1","Consumefrom":"training","Kafkakey":"ZEV-abc",)"
            R"("training_Kafkakey":"data-key","numericstreams":{"amount_threshnumber":300,"amount_lag":5,)"
            R"("amount_zthresh":3.5,"amount_influence":0.5,"amount":[10,11]}, "stringstreams":)"
            R"({"city_threshnumber":0.7,"city":["PARIS"]}})");
  EXPECT_TRUE(Json::accept(record));
  EXPECT_EQ(record.find("Partition"), std::string::npos);

  // The answer is the record with members spliced in before its closing brace, which sits at index
  // record.size() - 1. Partition and offset arrive as texts and are written as numbers.
  const std::string answer = PeerGroupAnswer(record, "2", "17", 0);
  ASSERT_TRUE(Json::accept(answer)) << answer;
  EXPECT_EQ(answer.substr(0, record.size() - 1), record.substr(0, record.size() - 1));
  EXPECT_EQ(answer.substr(record.size() - 1), R"(,"Partition":2,"Offset":17,"TrainingData_Partition":0})");
}

TEST(PeerGroupRecord, FileModeMembers) {
  // File mode adds Topicid after CreatedOn and leaves out both Kafkakey members. The key is set to
  // "unused" here so that it would show up if it were written.
  PeerGroupRecordHeader header;
  header.file_mode = true;
  header.created_on = "now";
  header.unixtime = 1;
  header.topicid = 12;
  header.produceto = "C:/data/anomaly_peergroup_topicid12_.json";
  header.producerid = "p";
  header.consumefrom = "C:/in/train.json";
  header.kafkakey = "unused";
  const std::string record = PeerGroupRecord(header, {}, {});
  EXPECT_EQ(
      record,
      R"({ "CreatedOn":"now","Topicid":12,"Unixtime":1,"Produceto":"C:/data/anomaly_peergroup_topicid12_.json",)"
      R"("Producerid":"p","Consumefrom":"C:/in/train.json","numericstreams":{}, "stringstreams":{}})");
  // Negative positions are spliced in like others, as plain numbers.
  EXPECT_EQ(PeerGroupAnswer(record, "-1", "-1", -1).substr(record.size() - 1),
            R"(,"Partition":-1,"Offset":-1,"TrainingData_Partition":-1})");
}

TEST(PeerGroupRecord, TextsAreEscaped) {
  PeerGroupRecordHeader header;
  header.consumefrom = "a\"b";
  header.produceto = "<t>";
  // Quotes and backslashes appear in a member name, a field name and a value, since consumefrom
  // becomes part of a name too. Any of them written raw would make the record unparsable.
  const std::string record = PeerGroupRecord(header, {}, {{}, {{"q\"uote", {"X\\Y"}}}});
  ASSERT_TRUE(Json::accept(record)) << record;
  const Json parsed = Json::parse(record);
  // The name is read back with its quote intact. Its value is empty because data_kafkakey was
  // never set.
  EXPECT_EQ(parsed["a\"b_Kafkakey"], "");
  EXPECT_EQ(parsed["Produceto"], "<t>");
  EXPECT_EQ(parsed["stringstreams"]["q\"uote"][0], "X\\Y");
}

// The stream mode header shared by the risk record tests. It is returned by value, so a test can
// change its own copy.
RiskRecordHeader StreamHeader() {
  RiskRecordHeader header;
  header.created_on = "now";
  header.unixtime = 7;
  header.kafkakey = "ZEV-k";
  header.consumefrom = "peers";
  header.inputstream = "tests";
  header.producedto = "risk";
  header.producerid = "p";
  return header;
}

TEST(RiskRecord, OnlyNumericTopicsStillJson) {
  const Flags flags = PredictionFlags("topic=amount,type=or,topictype=numeric,v1>100,sc>0.5");
  // With v1>100, 1000 is an anomaly and 11 is not. That gives 2 transactions, 1 anomaly and the
  // result 0.5 expected below.
  const auto check = Check(flags, {{"amount", {11, 1000}}}, {}, {{"amount", {10, 11, 12}}}, {});
  const std::string record = RiskRecord(StreamHeader(), flags, check);
  ASSERT_TRUE(Json::accept(record)) << record;
  // With no string topic, the details must close right after the numeric part, without a dangling
  // comma.
  EXPECT_NE(record.find(R"(,"Riskdetails": {"Anomaly_amount":[1000],"Peers_amount":[10,11,12]}})"),
            std::string::npos)
      << record;
  const Json parsed = Json::parse(record);
  // ordered_json keeps members in document order, so this list checks their sequence as well as
  // their presence.
  std::vector<std::string> keys;
  for (const auto& item : parsed.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"Createdon", "Unixtime", "Kafkakey", "Consumefrom", "Inputstream",
                                            "Producedto", "Producerid", "Riskresults", "TransactionCounts",
                                            "AnomalyCounts", "Flags", "Riskdetails"}));
  EXPECT_EQ(parsed["TransactionCounts"]["amount"], 2);
  EXPECT_EQ(parsed["AnomalyCounts"]["amount"], 1);
  EXPECT_EQ(parsed["Flags"]["amount"], Json(flags.at("amount")));
  EXPECT_EQ(parsed["Riskresults"]["amount"], 0.5);
  for (const char* member : {"Riskscore", "Riskscorethreshold", "Status"})
    EXPECT_TRUE(parsed["Riskresults"].contains(member)) << member;

  const std::string answer = RiskAnswer(record, "0", "3");
  ASSERT_TRUE(Json::accept(answer));
  EXPECT_EQ(answer.substr(record.size() - 1), R"(,"Partition":0,"Offset":3})");
}

TEST(RiskRecord, FieldsWithoutAnomaliesListTheMarker) {
  const Flags flags = PredictionFlags(
      "topic=amount,type=or,topictype=numeric,v1>100,sc>0.5~topic=city,type=or,topictype=string,sc>0.5");
  // Neither field has an anomaly: 11 is not above 100, and "Paris" counts as the peer "PARIS"
  // despite its case. The marker then stands in the array in place of values.
  const auto check = Check(flags, {{"amount", {11}}}, {{"city", {"Paris"}}}, {{"amount", {10, 11, 12}}},
                           {{"city", {"PARIS"}}});
  const Json details = Json::parse(RiskRecord(StreamHeader(), flags, check))["Riskdetails"];
  const Json expected = Json::parse(R"({"Anomaly_amount":["NoAnomalyFound"],"Peers_amount":[10,11,12],)"
                                    R"("Anomaly_city":["NoAnomalyFound"],"Peers_city":["PARIS"]})");
  EXPECT_EQ(details, expected);
}

TEST(RiskRecord, NoTopicsAndNoTestValues) {
  // Flags without a topic part: the check runs with no fields.
  const Flags bare = PredictionFlags("complete=and");
  const std::string empty = RiskRecord(StreamHeader(), bare, Check(bare, {}, {}, {}, {}));
  ASSERT_TRUE(Json::accept(empty)) << empty;
  // Even with nothing to report, the details object is written, empty, as the last member.
  const std::string end = R"(,"Riskdetails": {}})";
  EXPECT_EQ(empty.substr(empty.size() - end.size()), end);
  const Json parsed = Json::parse(empty);
  // The flags text gives no overall score, so 0.7 is filled in next to the "and" it does give.
  EXPECT_EQ(parsed["Flags"], Json::parse(R"({"Grand":["and"],"Grandscore":["0.7"]})"));
  EXPECT_EQ(parsed["Riskresults"]["Status"], 0);

  // An empty input stream: every topic counts 0 transactions and 0 anomalies.
  const Flags flags =
      PredictionFlags("topic=amount,topictype=numeric,sc>0.5~topic=city,topictype=string,sc>0.5");
  // Topics come from the flags, so they are counted even when no test values exist for them, with
  // 0 instead of a missing member.
  const Json counted = Json::parse(RiskRecord(StreamHeader(), flags, Check(flags, {}, {}, {}, {})));
  EXPECT_EQ(counted["TransactionCounts"], Json::parse(R"({"amount":0,"city":0})"));
  EXPECT_EQ(counted["AnomalyCounts"], Json::parse(R"({"amount":0,"city":0})"));
}

TEST(RiskRecord, FileModeMembers) {
  RiskRecordHeader header = StreamHeader();
  header.file_mode = true;
  header.topicid = 12;
  header.consumefrom = "C:/data/test.json";
  header.peergroup = "C:\\data\\peers.json";
  const std::string record = RiskRecord(header, {}, {});
  // File mode adds Topicid and Peergroup but keeps Kafkakey, unlike the peer-group record. The
  // backslashes of the path are doubled in the JSON text. Empty flags and an empty check are
  // accepted.
  EXPECT_EQ(
      record.substr(0, record.find(",\"Inputstream\"")),
      R"({"Createdon":"now","Topicid":12,"Unixtime":7,"Kafkakey":"ZEV-k","Consumefrom":"C:/data/test.json",)"
      R"("Peergroup":"C:\\data\\peers.json")");
}

TEST(Parsejsonpeers, ArraysOfTheFlagsTopics) {
  const std::string record =
      R"({ "numericstreams":{"amount_lag":5,"amount":[1,2.5,"3"],"a.b":[4],"scalar":9},)"
      R"( "stringstreams":{"city":["PARIS",7],"City":["X"]}})";
  // The flags decide which arrays are read. The type matches in any case ("NUMERIC"), while
  // "Grand", "Grandscore" and the date topic yield no entry. "a.b" must be taken as one literal
  // name, not as a path into nested objects.
  const Flags flags{{"Grand", {"or"}},
                    {"Grandscore", {"0.7"}},
                    {"amount", {"NUMERIC", "or", "valueany", "-1", "1", "scoregreaterthan", "0.5"}},
                    {"a.b", {"numeric"}},
                    {"scalar", {"numeric"}},
                    {"missing", {"numeric"}},
                    {"city", {"string"}},
                    {"other", {"date"}}};
  testing::internal::CaptureStdout();
  const JsonPeers peers = parsejsonpeers(record, flags);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(peers.err.ok());
  // The text "3" becomes a number. A topic whose member is absent or is not an array still gets an
  // entry, with an empty list.
  const peergroupanalysis::NumericValues numeric{
      {"a.b", {4}}, {"amount", {1, 2.5, 3}}, {"missing", {}}, {"scalar", {}}};
  EXPECT_EQ(peers.numeric, numeric);
  // The number 7 becomes text. The record's "City" is not mixed into "city", so record names are
  // matched with their case.
  EXPECT_EQ(peers.strings, (peergroupanalysis::StringValues{{"city", {"PARIS", "7"}}}));

  // A record that is not JSON gives empty lists for every topic.
  testing::internal::CaptureStdout();
  const JsonPeers none = parsejsonpeers("nothing", flags);
  testing::internal::GetCapturedStdout();
  // The four numeric topics are amount, a.b, scalar and missing.
  EXPECT_EQ(none.numeric.size(), 4u);
  for (const auto& entry : none.numeric) EXPECT_TRUE(entry.second.empty()) << entry.first;
}

}  // namespace
