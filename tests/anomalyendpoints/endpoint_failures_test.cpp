// The failure answers and console lines of both anomaly endpoints that come
// before any Kafka traffic.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "anomalyendpoints/endpoint_steps.h"
#include "documents.h"
#include "endpoint_fixture.h"
#include "stream/stream_settings.h"

namespace {

using anomalyendpoints::AnomalyPredictRequest;
using anomalyendpoints::AnomalyTrainRequest;
using anomalytest::Outcome;

// Calls both anomaly endpoints in-process and checks the returned text together with the console
// output. The table tests start from a request that is complete except for a broker, let each case
// change it, and expect one answer and one console line. Many failures answer with an empty
// string, so the console line is what tells them apart. Stream settings are shared by the whole
// process, which is why the loops call Clear before each case. Further tests cover where the
// broker address comes from, the debug switch, file mode and a few helper functions.
class TrainFailures : public anomalytest::EndpointTest {};
class PredictFailures : public anomalytest::EndpointTest {};

TEST_F(TrainFailures, AnswersAndLines) {
  struct Case {
    const char* name;
    // Applied to a fresh request in the loop, so a change never reaches the next case.
    std::function<void(AnomalyTrainRequest&)> change;
    std::string answer;
    std::string line;
  };
  const std::string data_entry = "ERROR [morayanomalytraintarn Data entry]";
  const Case cases[] = {
      {"no produceto", [](auto& r) { r.Produceto.clear(); }, anomalyendpoints::kTrainDataEntryAnswer,
       data_entry},
      {"no companyname", [](auto& r) { r.Companyname.clear(); }, anomalyendpoints::kTrainDataEntryAnswer,
       data_entry},
      {"no settings file", [](auto& r) { r.Morayconfigfile.clear(); },
       anomalyendpoints::kTrainDataEntryAnswer, data_entry},
      {"no cluster", [](auto&) {}, "",
       "ERROR [morayanomalytraintarn Invalid Kafka cluster:  From File=" + settings_file() + "]"},
      {"no partitions",
       [](auto& r) {
         // A broker in the request gets the call past the cluster check that ends the case above;
         // with no partition chosen it then stops at the partition check.
         r.Brokerhost = "127.0.0.1";
         r.Brokerport = 9;
       },
       "", "ERROR [morayanomalytraintarn TARN Cannot not get partitions]"},
      {"no certificates",
       [](auto& r) {
         r.Brokerhost = "127.0.0.1";
         r.Brokerport = 9;
         // Naming a partition keeps the partition check from ending the call first, so the missing
         // certificates are what is reported.
         r.Partition = 0;
         r.Enabletls = 1;
       },
       streamutils::kInvalidCertificatesAnswer, "ERROR [morayanomalytraintarn Invalid certificates]"},
  };
  for (const Case& c : cases) {
    // Drops the settings and environment variables left by the case before. The settings file
    // stays, so ONPREM=1 from SetUp is there for each case.
    Clear();
    AnomalyTrainRequest r = TrainRequest();
    c.change(r);
    const Outcome o = Train(r);
    EXPECT_EQ(o.answer, c.answer) << c.name;
    // Looks for the line anywhere in the output, so other lines around it do not matter.
    EXPECT_TRUE(o.Printed(c.line)) << c.name << "\n" << o.out;
  }
}

// The request carries the path with "&amp;" while the file on disk is named with "&". The default
// settings file is emptied and not used; the console line has to show the decoded path.
TEST_F(TrainFailures, SettingsFilePathIsDecoded) {
  WriteSettings("");
  testsupport::WriteText(dir_.File("a&b.env"), "ONPREM=1\n");
  AnomalyTrainRequest r = TrainRequest();
  r.Morayconfigfile = dir_.File("a&amp;b.env");
  const Outcome o = Train(r);
  EXPECT_TRUE(o.Printed("Invalid Kafka cluster:  From File=" + dir_.File("a&b.env") + "]")) << o.out;
}

// A broker named in the request is used for that call only. The file's broker and its
// LOGSTREAMTOPIC must both stay out of the stored settings, or one request could redirect later
// ones.
TEST_F(TrainFailures, BrokerFromTheRequestLeavesTheStoredClusterAlone) {
  WriteSettings("ONPREM=1\nKAFKA_CONNECT_BOOTSTRAP_SERVERS=file-host:9092\nLOGSTREAMTOPIC=log\n");
  AnomalyTrainRequest r = TrainRequest();
  r.Brokerhost = "request-host";
  r.Brokerport = 19092;
  const Outcome o = Train(r);
  EXPECT_TRUE(o.Printed("INFO [morayanomalytraintarn Making connection to: request-host:19092]")) << o.out;
  // Has to be read before the Clear below, which resets the stored settings.
  const auto settings = streamutils::CurrentStreamSettings();
  EXPECT_EQ(settings.KAFKA_CONNECT_BOOTSTRAP_SERVERS, "");
  EXPECT_EQ(settings.LOGSTREAMTOPIC, "");

  // Without a broker in the request the file's values are stored.
  Clear();
  // Only the host is cleared and Brokerport stays 19092. The connection line must still show 9092
  // from the file, so a port without a host has no effect.
  r.Brokerhost.clear();
  const Outcome from_file = Train(r);
  EXPECT_TRUE(from_file.Printed("INFO [morayanomalytraintarn Making connection to: file-host:9092]"))
      << from_file.out;
  EXPECT_EQ(streamutils::CurrentStreamSettings().KAFKA_CONNECT_BOOTSTRAP_SERVERS, "file-host:9092");
}

TEST_F(TrainFailures, DebugSwitchSilencesInfoLinesOnly) {
  // TearDown sets this back to "1", so the tests that follow get their INFO lines again.
  console::SetDebugSetting("0");
  AnomalyTrainRequest r = TrainRequest();
  r.Brokerhost = "127.0.0.1";
  r.Brokerport = 9;
  const Outcome o = Train(r);
  // The same request with debugging on would print the connection line, as
  // BrokerFromTheRequestLeavesTheStoredClusterAlone shows for another host.
  EXPECT_FALSE(o.Printed("Making connection")) << o.out;
  EXPECT_TRUE(o.Printed("ERROR [morayanomalytraintarn TARN Cannot not get partitions]")) << o.out;
}

TEST_F(PredictFailures, AnswersAndLines) {
  struct Case {
    const char* name;
    std::function<void(AnomalyPredictRequest&)> change;
    std::string answer;
    std::string line;
  };
  const std::string data_entry = "ERROR [morayanomalypredicttarn Data entry]";
  // Captured by reference in the cases below; that works because the cases run while this function
  // is still active.
  auto with_broker = [](AnomalyPredictRequest& r) {
    r.Brokerhost = "127.0.0.1";
    r.Brokerport = 9;
  };
  // The three incomplete flags each leave out one of topictype, topic and sc. Unlike the training
  // endpoint, this one does not name the settings file in its cluster error.
  const Case cases[] = {
      {"no settings file", [](auto& r) { r.Morayconfigfile.clear(); },
       anomalyendpoints::kPredictDataEntryAnswer, data_entry},
      {"no companyname", [](auto& r) { r.Companyname.clear(); }, anomalyendpoints::kPredictDataEntryAnswer,
       data_entry},
      {"no flags", [](auto& r) { r.Flags.clear(); }, "", "ERROR [morayanomalypredicttarn Empty flags]"},
      {"no topic type", [](auto& r) { r.Flags = "topic=amount,sc>0.5"; }, "",
       "ERROR [morayanomalypredicttarn incomplete flags Topic type not found]"},
      {"no topic", [](auto& r) { r.Flags = "topictype=numeric,sc>0.5"; }, "",
       "ERROR [morayanomalypredicttarn incomplete flags Topic not found]"},
      {"no score", [](auto& r) { r.Flags = "topic=amount,topictype=numeric"; }, "",
       "ERROR [morayanomalypredicttarn incomplete flags Score value not found]"},
      {"no cluster", [](auto&) {}, "", "ERROR [morayanomalypredicttarn Invalid Kafka cluster: ]"},
      {"no certificates",
       [&](auto& r) {
         with_broker(r);
         r.Enabletls = 1;
       },
       streamutils::kInvalidCertificatesAnswer, "ERROR [morayanomalypredicttarn Invalid certificates]"},
      {"no partitions",
       [&](auto& r) {
         with_broker(r);
         // Partition -1 asks for a number of partitions that this request does not give;
         // PartitionCount(-1, 0) is 0, as checked at the end of this file.
         r.Inputstreampartition = -1;
       },
       "", "ERROR [morayanomalypredicttarn TARN Cannot not get partitions]"},
  };
  for (const Case& c : cases) {
    Clear();
    AnomalyPredictRequest r = PredictRequest();
    c.change(r);
    const Outcome o = Predict(r);
    EXPECT_EQ(o.answer, c.answer) << c.name;
    EXPECT_TRUE(o.Printed(c.line)) << c.name << "\n" << o.out;
  }
}

// File mode reads its documents before any Kafka traffic; these failures end
// the request before the risk record would be produced.
TEST_F(PredictFailures, FileModeDocuments) {
  const std::string peers = dir_.File("peers.json"), test = dir_.File("test.json");
  struct Case {
    const char* name;
    // nullptr and an empty string would differ: an empty string still creates a file, nullptr
    // leaves it missing.
    const char* peer_file;  // content; nullptr: no file
    std::string answer;
    std::string line;
  };
  // A missing file answers with an empty string, while a file with unusable content answers with a
  // JSON error. The test file is never written, so the last case also shows that the peer file is
  // read first. Both files are called "Training datafile" in the console line; only the path tells
  // which one failed.
  const Case cases[] = {
      {"peer file missing", nullptr, "",
       "ERROR [morayanomalypredicttarn Cannot read Training datafile for Topicid=12 from: " + peers +
           "; Error=open " + peers + ": no such file or directory]"},
      {"peer file not quoted", "{\"numericstreams\":{}}",
       "{\"ERROR\":\"TARN cannot read the datafile " + peers +
           ": the file does not hold one quoted string literal\"}",
       "ERROR [morayanomalypredicttarn Cannot read Training datafile for Topicid=12 from: " + peers +
           "; Error=the file does not hold one quoted string literal]"},
      {"peer record not an object", "\"[1,2]\"", anomalyendpoints::CannotParseAnswer(peers),
       "ERROR [morayanomalypredicttarn Cannot parse JSON]"},
      {"test file missing", "\"{ \\\"numericstreams\\\":{}}\"", "",
       "ERROR [morayanomalypredicttarn Cannot read Training datafile for Topicid=12 from: " + test +
           "; Error=open " + test + ": no such file or directory]"},
  };
  for (const Case& c : cases) {
    Clear();
    // Makes the missing-file case independent of its place in the table. Removing a file that does
    // not exist is not an error.
    std::filesystem::remove(peers);
    if (c.peer_file) testsupport::WriteText(peers, c.peer_file);
    AnomalyPredictRequest r = PredictRequest();
    r.Brokerhost = "127.0.0.1";
    r.Brokerport = 9;
    // Selects file mode and comes back as Topicid=12 in the console lines.
    r.Topicid = 12;
    r.Fullpathtopeergroupdata = peers;
    r.Fullpathtotestdata = test;
    const Outcome o = Predict(r);
    EXPECT_EQ(o.answer, c.answer) << c.name;
    EXPECT_TRUE(o.Printed(c.line)) << c.name << "\n" << o.out;
  }
}

// File mode needs Kafka only for producing the risk record.
TEST_F(PredictFailures, ProducingFailsWhenTheClusterIsDown) {
  const std::string peers = dir_.File("peers.json"), test = dir_.File("test.json");
  // In file mode the flags topics carry the topic id, as the fields of the documents do.
  testsupport::WriteText(peers,
                         anomalytest::QuotedLiteral(R"({ "numericstreams":{"topicid4_amount":[10,11,12]}})"));
  testsupport::WriteText(
      test, anomalytest::QuotedLiteral(anomalytest::Document("k", {{{"topicid4_amount", {"1000"}}}})));
  AnomalyPredictRequest r = PredictRequest();
  r.Brokerhost = "127.0.0.1";
  // The local address stands for a cluster that does not answer, so the request gets through
  // reading and checking and fails at the last step.
  r.Brokerport = 1;
  r.Topicid = 4;
  r.Produceto = "risk";
  r.Fullpathtopeergroupdata = peers;
  r.Fullpathtotestdata = test;
  const Outcome o = Predict(r);
  EXPECT_EQ(o.answer, "");
  // Only the start of the line is matched; the error text after the colon may differ.
  EXPECT_TRUE(o.Printed("ERROR [morayanomalypredicttarn: ")) << o.out;
  // The check itself ran: the outlier was found before producing failed.
  EXPECT_TRUE(o.Printed("Checkanomaly FOUND Anomaly with Score=1.00 >= 0.70 in Topic=topicid4_amount"))
      << o.out;
}

// The name is placed inside a JSON string, where a bare quote would end the string early: a"b has
// to appear as a\"b. FileModeDocuments passes a file path to the same function.
TEST(CannotParseAnswer, TopicIsEscaped) {
  EXPECT_EQ(anomalyendpoints::CannotParseAnswer("train"),
            "{\"ERROR\":\"TARN cannot parse the json in topic:train\"}");
  EXPECT_EQ(anomalyendpoints::CannotParseAnswer("a\"b"),
            "{\"ERROR\":\"TARN cannot parse the json in topic:a\\\"b\"}");
}

// With partition -1 the second argument is the count, and a negative one becomes 0; a named
// partition such as 2 always counts as 1.
TEST(EndpointSteps, PartitionsBracesAndSlashes) {
  EXPECT_EQ(anomalyendpoints::PartitionCount(-1, 0), 0);
  EXPECT_EQ(anomalyendpoints::PartitionCount(-1, -3), 0);
  EXPECT_EQ(anomalyendpoints::PartitionCount(-1, 3), 3);
  EXPECT_EQ(anomalyendpoints::PartitionCount(2, 0), 1);
  // 4294967297 is 2^32 + 1 and would turn into 1 if it passed through a 32-bit integer, which
  // would look like a valid count.
  EXPECT_EQ(anomalyendpoints::PartitionCount(-1, 4294967297), 4294967297);  // never wrapped
  // The trailing comma is replaced by the brace, not followed by it. Empty text stays empty, so no
  // lone brace appears.
  EXPECT_EQ(anomalyendpoints::RestoreClosingBrace("{\"a\":1,"), "{\"a\":1}");
  EXPECT_EQ(anomalyendpoints::RestoreClosingBrace(""), "");
  EXPECT_EQ(anomalyendpoints::Slashes("C:\\data\\x"), "C:/data/x");
}

}  // namespace
