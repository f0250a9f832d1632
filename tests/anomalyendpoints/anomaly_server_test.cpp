// Both anomaly endpoints through the running service and a real
// Kafka-protocol broker: a training document and a test document are
// produced to topics with kcat (an independent client), the service is asked
// over HTTP, and the risk record is read back from its topic with kcat.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "documents.h"
#include "support/kafka_mock_broker.h"
#include "support/project_tools.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::ordered_json;
using testsupport::Reply;

// Percent-encodes a form value byte by byte, so the separators used inside flags cannot be taken
// for those of the form: '=' is 0x3D and becomes %3D, '~' is 0x7E and becomes %7E.
std::string FormEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would be an invalid argument to isalnum and would
  // index hex out of range.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string Form(std::initializer_list<std::pair<std::string, std::string>> fields) {
  std::string body;
  // Just the values are encoded, so names must be plain letters, digits or similar, as those in
  // these tests are.
  for (const auto& [name, value] : fields) body += (body.empty() ? "" : "&") + name + "=" + FormEncode(value);
  return body;
}

// Runs command through the shell, so redirections work, and returns its standard output. nullopt
// means that it could not be started or ended with a nonzero status; a successful command that
// prints nothing gives an empty string instead.
std::optional<std::string> RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The output is read to its end first; closing the pipe then waits for the command and yields
  // its status.
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// Gives each test its own folder, broker and service, so records produced by one test cannot be
// the newest message another one reads.
class AnomalyServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Each entry is a topic and its partition count; the single partition lets Produce and Newest
    // address partition 0, and the partition count test relies on it too.
    broker_ = testsupport::MockKafkaBroker::Start(KAFKA_MOCK_BROKER,
                                                  {"train-in:1", "peers:1", "test-in:1", "risk:1"}, &error);
    ASSERT_TRUE(broker_) << error;
    // The broker has to be running first, because its address goes into this file. Requests name
    // the file as morayconfigfile.
    testsupport::WriteText(dir_.File("moray/moray.env"),
                           "ONPREM=1\nKAFKA_CONNECT_BOOTSTRAP_SERVERS=" + broker_->bootstrap() + "\n");
    auto started = testsupport::TarnServer::Start(
        dir_.path(), testsupport::TarnOptions().Env("MODELPASSPHRASE=anomaly-test\nMORAYDEBUG=1\n"));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(*started);
  }

  // Sends message (one line) to partition 0 of topic with kcat.
  bool Produce(const std::string& topic, const std::string& message) {
    // kcat reads standard input as one message per line, so message must not contain a line end
    // itself; the one added here ends the message and is not part of it.
    const std::string file = dir_.File("message-" + topic + ".json");
    testsupport::WriteText(file, message + "\n");
    return RunCommand("kcat -P -b " + broker_->bootstrap() + " -t " + topic + " -p 0 -k doc-key < '" + file +
                      "' 2>&1")
        .has_value();
  }

  // The newest message of partition 0 of topic, read with kcat.
  std::optional<std::string> Newest(const std::string& topic) {
    // An offset of -1 starts one message before the end, -e stops at the end of the partition, and
    // -q with the dropped error output leaves the payload alone on standard output.
    auto read =
        RunCommand("kcat -C -b " + broker_->bootstrap() + " -t " + topic + " -p 0 -o -1 -e -q 2>/dev/null");
    if (read)
      while (!read->empty() && read->back() == '\n') read->pop_back();
    // kcat prints a line end after the payload; with it removed, the text can be compared byte for
    // byte with an HTTP answer.
    return read;
  }

  std::string SettingsFile() const { return dir_.File("moray/moray.env"); }

  // Members are destroyed in reverse order: the service goes first, then the broker it talks to,
  // and the folder both tests and service use goes last.
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::MockKafkaBroker> broker_;
  std::unique_ptr<testsupport::TarnServer> tarn_;
};

// Follows one field through both endpoints: the training writes peer groups to the topic peers,
// the prediction reads them from there together with the test document, and its risk record must
// match both the HTTP answer and the topic.
TEST_F(AnomalyServer, TrainAndScoreOverHttp) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  ASSERT_TRUE(Produce(
      "train-in", anomalytest::Document(
                      "train-key", {{{"amount", {"10", "11", "12", "10", "11", "12", "10", "11", "12", "11"}},
                                     {"city", {"Paris", "London", "Paris", "London", "Paris", "Rome"}}}})));
  // In flags, '~' separates the fields and ',' the settings of one field, so this asks for a
  // numeric and a string peer group in one request.
  const Reply trained = tarn_->Post(
      "/morayanomalytraintarn",
      Form({{"consumefrom", "train-in"},
            {"produceto", "peers"},
            {"companyname", "acme"},
            {"morayconfigfile", SettingsFile()},
            {"partition", "0"},
            {"flags", "topic=amount,topictype=numeric~topic=city,topictype=string,threshnumber=0.7"}}));
  ASSERT_EQ(trained.status, 200);
  ASSERT_TRUE(Json::accept(trained.body)) << trained.body << "\n" << tarn_->Stdout();
  const Json peers = Json::parse(trained.body);
  EXPECT_EQ(peers["TrainingData_Partition"], 0);
  // The key comes from inside the document; the Kafka message itself was sent with the key
  // doc-key.
  EXPECT_EQ(peers["train-in_Kafkakey"], "train-key");
  // Checked before the loop, which would pass without testing anything on an empty array. The
  // bound 12 is the largest amount in the training document.
  EXPECT_FALSE(peers["numericstreams"]["amount"].empty());
  for (const Json& peer : peers["numericstreams"]["amount"]) EXPECT_LE(peer.get<double>(), 12) << peer;

  // One injected outlier among usual amounts.
  ASSERT_TRUE(Produce(
      "test-in", anomalytest::Document("test-key", {{{"amount", {"11", "1000"}}, {"city", {"Paris"}}}})));
  // Of the amounts 11 and 1000 just the second is above the 100 of v1>100, which is the single
  // anomaly expected below.
  const Reply scored = tarn_->Post(
      "/morayanomalypredicttarn",
      Form({{"consumefrom", "peers"},
            {"inputstream", "test-in"},
            {"produceto", "risk"},
            {"companyname", "acme"},
            {"morayconfigfile", SettingsFile()},
            {"flags", "topic=amount,type=or,topictype=numeric,v1>100,sc>0.5~complete=or~riskscore=0.3"}}));
  ASSERT_EQ(scored.status, 200);
  ASSERT_TRUE(Json::accept(scored.body)) << scored.body << "\n" << tarn_->Stdout();

  // The record on the topic is the answer without Partition and Offset, and
  // it names the outlier.
  auto landed = Newest("risk");
  ASSERT_TRUE(landed);
  // Partition and Offset close the answer, so cutting at the last ,"Partition": and adding a brace
  // restores the stored record: {"a":1,"Partition":0,"Offset":3} becomes {"a":1}.
  const size_t added = scored.body.rfind(",\"Partition\":");
  ASSERT_NE(added, std::string::npos);
  EXPECT_EQ(*landed, scored.body.substr(0, added) + "}");
  ASSERT_TRUE(Json::accept(*landed)) << *landed;
  const Json risk = Json::parse(*landed);
  EXPECT_EQ(risk["TransactionCounts"]["amount"], 2);
  EXPECT_EQ(risk["AnomalyCounts"]["amount"], 1);
  // Json compares numbers by value, so the expected integer 1000 also equals a 1000.0 in the
  // record.
  EXPECT_EQ(risk["Riskdetails"]["Anomaly_amount"], Json::parse("[1000]"));
  // The risk record must carry the same peers that the training answered, which shows that the
  // prediction read that record from the topic.
  EXPECT_EQ(risk["Riskdetails"]["Peers_amount"], peers["numericstreams"]["amount"]);
  EXPECT_EQ(risk["Riskresults"]["Status"], 1);  // 0.5 of the amounts reach the threshold 0.3
}

// Twelve amounts around 22 (the example of docs/api.md).
const std::vector<std::string> kAmounts = {"21.5", "23", "19.9", "25",   "22.4", "20.1",
                                           "24.8", "23.3", "21.7", "22.9", "20.5", "24.1"};

// Training flags that cannot give every flagged field its peer group answer
// an error and produce nothing: the good record on the topic stays the newest.
TEST_F(AnomalyServer, FlagsThatCannotGiveAFieldItsPeersProduceNothing) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  ASSERT_TRUE(Produce("train-in", anomalytest::Document("train-key", {{{"amount", kAmounts},
                                                                         {"city", {"Paris", "Rome", "Paris"}}}})));
  // Every training in this test differs in its flags alone, so a refusal can be put down to them.
  auto train = [&](const std::string& flags) {
    return tarn_->Post("/morayanomalytraintarn", Form({{"consumefrom", "train-in"},
                                                       {"produceto", "peers"},
                                                       {"companyname", "acme"},
                                                       {"morayconfigfile", SettingsFile()},
                                                       {"partition", "0"},
                                                       {"flags", flags}}));
  };
  const Reply good = train("topic=amount,topictype=numeric~topic=city,topictype=string,threshnumber=0.7");
  ASSERT_TRUE(Json::accept(good.body)) << good.body << "\n" << tarn_->Stdout();
  // The good record is the yardstick for the refused requests: anything they produced would become
  // the newest message instead.
  const std::optional<std::string> record = Newest("peers");
  // Newest can succeed with an empty text, and comparing empty with empty later would prove
  // nothing.
  ASSERT_TRUE(record && !record->empty());

  struct Case {
    std::string what;
    std::string flags;
    std::string answer;
  };
  // In the first case amount exists and amuont does not, so one valid field must not let the
  // request through. The lag cases sit on the bounds: with twelve amounts a lag of 12 is refused
  // and 11, tried after the loop, is accepted. The last one writes Amount and is answered with the
  // document's spelling, amount.
  const Case cases[] = {
      {"a field the document lacks", "topic=amount,topictype=numeric~topic=amuont,topictype=numeric",
       "TARN training flags name the field amuont, which the training document does not hold (its fields: amount, "
       "city)"},
      {"only fields the document lacks", "topic=price,topictype=numeric",
       "TARN training flags name the field price, which the training document does not hold (its fields: amount, "
       "city)"},
      {"no more values than the lag", "topic=amount,topictype=numeric,lag=12",
       "TARN field amount has 12 values, no more than its lag=12; the z-score needs more values than the lag"},
      {"a lag below 1", "topic=Amount,topictype=numeric,lag=0",
       "TARN field amount has lag=0; the z-score needs a lag of at least 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply refused = train(c.flags);
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.body, Json({{"ERROR", c.answer}}).dump());
    // The console line carries the same text without its leading "TARN ", the five characters that
    // substr drops.
    EXPECT_NE(tarn_->Stdout().find("ERROR [morayanomalytraintarn " + c.answer.substr(5) + "]"), std::string::npos);
    // record is known to hold a value, so a failed read, which gives nullopt, fails here as well.
    EXPECT_EQ(Newest("peers"), record);
  }
  // One more value than the lag is enough.
  EXPECT_TRUE(Json::accept(train("topic=amount,topictype=numeric,lag=11").body));
}

// The score test counts a peer as far when its share of the summed distances
// from the test value reaches the threshold; a value far from every peer has
// a share of about 1/n at each of its n peers. sc>0.5 never counts more than
// one of 12 peers; a threshold a little below 1/12 flags the far value and
// not a usual one (docs/api.md).
TEST_F(AnomalyServer, AScoreThresholdBelowOneOverThePeerCountFlagsAFarValue) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  ASSERT_TRUE(Produce("train-in", anomalytest::Document("train-key", {{{"amount", kAmounts}}})));
  const Reply trained = tarn_->Post("/morayanomalytraintarn", Form({{"consumefrom", "train-in"},
                                                                    {"produceto", "peers"},
                                                                    {"companyname", "acme"},
                                                                    {"morayconfigfile", SettingsFile()},
                                                                    {"partition", "0"},
                                                                    {"flags", "topic=amount,topictype=numeric"}}));
  ASSERT_TRUE(Json::accept(trained.body)) << trained.body;
  // All twelve amounts must survive as peers, since the thresholds below are chosen around 1/12,
  // about 0.083.
  ASSERT_EQ(Json::parse(trained.body)["numericstreams"]["amount"].size(), 12u);
  ASSERT_TRUE(Produce("test-in", anomalytest::Document("test-key", {{{"amount", {"22.0", "480.0"}}}})));
  struct Case {
    std::string score_test;
    int anomalies;
  };
  // For 480 the distances to the peers run from 455 to 460.1 and sum to 5490.8, so each share is
  // about 0.083 to 0.084: all twelve reach 0.075 and none reaches 0.5. For 22 they sum to 17.8, so
  // the largest share is 3 / 17.8, about 0.17. Six of the twelve peers reach 0.075 there (a
  // distance of at least 1.335), and that must not make 22 an anomaly.
  for (const Case& c : {Case{"sc>0.5", 0}, Case{"sc>0.075", 1}}) {
    SCOPED_TRACE(c.score_test);
    const Reply scored = tarn_->Post("/morayanomalypredicttarn",
                                     Form({{"consumefrom", "peers"},
                                           {"inputstream", "test-in"},
                                           {"produceto", "risk"},
                                           {"companyname", "acme"},
                                           {"morayconfigfile", SettingsFile()},
                                           {"flags", "topic=amount,type=or,topictype=numeric," + c.score_test}}));
    ASSERT_TRUE(Json::accept(scored.body)) << scored.body << "\n" << tarn_->Stdout();
    const Json risk = Json::parse(scored.body);
    EXPECT_EQ(risk["AnomalyCounts"]["amount"], c.anomalies) << scored.body;
    if (c.anomalies > 0) {
      // Names the flagged value, because a count of 1 would also fit 22 being flagged instead of
      // 480.
      EXPECT_EQ(risk["Riskdetails"]["Anomaly_amount"], Json::parse("[480]"));
    }
  }
}

// Incomplete requests answer 200 with an ERROR member in the body, while a parameter that does not
// parse as its type answers 400. Clients therefore have to look at both the status and the body.
TEST_F(AnomalyServer, MalformedAndIncompleteRequests) {
  const Reply missing = tarn_->Post("/morayanomalytraintarn", Form({{"produceto", "peers"}}));
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.body, "{\"ERROR\":\"TARN must specify produceto,morayconfigfile,companyname.\"}");

  // Sent as a GET with a query string, so the parameters are covered in that form as well as in a
  // posted form.
  const Reply missing_predict = tarn_->Get("/morayanomalypredicttarn?companyname=acme");
  EXPECT_EQ(missing_predict.status, 200);
  EXPECT_EQ(missing_predict.body, "{\"ERROR\":\"TARN must specify morayconfigfile,companyname.\"}");

  const Reply bad_integer = tarn_->Get("/morayanomalytraintarn?partition=first");
  EXPECT_EQ(bad_integer.status, 400);

  // No partitions: an empty answer, and the service keeps serving.
  const Reply no_partitions = tarn_->Post(
      "/morayanomalytraintarn",
      Form({{"produceto", "peers"}, {"companyname", "acme"}, {"morayconfigfile", SettingsFile()}}));
  EXPECT_EQ(no_partitions.status, 200);
  EXPECT_EQ(no_partitions.body, "");
  // A further request on the same service shows that the failed training did not end the process.
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);
  EXPECT_NE(tarn_->Stdout().find("ERROR [morayanomalytraintarn TARN Cannot not get partitions]"),
            std::string::npos);
}

// One reader thread per partition: more partitions than the topic has are
// refused with a JSON error before any reader starts.
TEST_F(AnomalyServer, TooManyPartitionsAnswerAClearError) {
  // SetUp gives train-in one partition, so 2 is the smallest count that is too large. No document
  // is produced, as the refusal must come before any reading.
  const Reply reply =
      tarn_->Post("/morayanomalytraintarn", Form({{"consumefrom", "train-in"},
                                                  {"produceto", "peers"},
                                                  {"companyname", "acme"},
                                                  {"morayconfigfile", SettingsFile()},
                                                  {"partition", "-1"},
                                                  {"numpartition", "2"},
                                                  {"flags", "topic=amount,topictype=numeric"}}));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            "{\"ERROR\":\"TARN numpartition=2 is more than the partition count 1 of topic:train-in\"}");
  EXPECT_NE(tarn_->Stdout().find("ERROR [morayanomalytraintarn numpartition=2 is more than the partition "
                                 "count 1 of topic:train-in]"),
            std::string::npos);
}

// The test document is read as leniently as a training document: one that
// ends in a line end (a message sent whole from a file, a file made with
// `jq -Rs .`) is scored. One that still cannot be read answers an error, never
// a clean record with no transactions.
TEST_F(AnomalyServer, TestDocumentsAreReadLikeTrainingDocuments) {
  // command -v exits with a nonzero status when kcat is not found, which RunCommand turns into
  // nullopt; this test is then skipped, whereas the ones above that need the tool fail.
  if (!RunCommand("command -v kcat >/dev/null 2>&1")) GTEST_SKIP() << "kcat is not installed";
  const std::string flags = "topic=amount,type=or,topictype=numeric,v1>100,sc>0.5";
  // The peers are written by hand instead of trained, so this test depends on the prediction
  // endpoint alone.
  const std::string peer_record = R"({ "numericstreams":{"amount":[10,11,12]}, "stringstreams":{}})";
  // In file mode the fields carry the topic id, as the flags topics then do.
  const std::string file_peers = dir_.File("peers.txt");
  testsupport::WriteText(file_peers,
                         anomalytest::QuotedLiteral(
                             R"({ "numericstreams":{"topicid4_amount":[10,11,12]}, "stringstreams":{}})"));
  ASSERT_TRUE(Produce("peers", peer_record));
  const std::string stream_doc = dir_.File("stream-test.json");
  testsupport::WriteText(stream_doc, anomalytest::Document("k", {{{"amount", {"11", "1000"}}}}) + "\n");
  // Given a file name, kcat sends the whole file as one message and keeps its final line end.
  // Produce could not be used here, because reading lines from standard input drops it.
  ASSERT_TRUE(
      RunCommand("kcat -P -b " + broker_->bootstrap() + " -t test-in -p 0 '" + stream_doc + "' 2>&1"));

  const std::string file_doc = anomalytest::Document("k", {{{"topicid4_amount", {"11", "1000"}}}});
  struct Case {
    std::string name;
    std::string test_file_content;  // empty: stream mode
    std::string answer_start;
  };
  // The path is fixed before the cases because two expected answers contain it; each file case
  // then writes its own content there.
  const std::string jq_file = dir_.File("jq-test.txt");
  // The jq case has two line ends: one inside the quoted literal, as part of the document, and one
  // after the closing quote. The last two cases fail at different steps: a literal that holds an
  // array instead of an object, and a document that was never quoted.
  const Case cases[] = {
      {"message ending in a line end", "", "{\"Createdon\":"},
      {"jq -Rs file", anomalytest::QuotedLiteral(file_doc + "\n") + "\n", "{\"Createdon\":"},
      {"file holding no object", anomalytest::QuotedLiteral("[1,2]\n"),
       "{\"ERROR\":\"TARN cannot parse the json in topic:" + jq_file + "\"}"},
      {"file holding no literal", file_doc + "\n",
       "{\"ERROR\":\"TARN cannot read the datafile " + jq_file +
           ": the file does not hold one quoted string literal\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode is chosen by the topicid sent below: -999 for the topics and 4 for the files. Both
    // file paths go along in either mode, and in the stream case, which runs first, the test file
    // does not exist yet.
    const bool file_mode = !c.test_file_content.empty();
    if (file_mode) testsupport::WriteText(jq_file, c.test_file_content);
    const Reply reply = tarn_->Post("/morayanomalypredicttarn", Form({{"consumefrom", "peers"},
                                                                      {"inputstream", "test-in"},
                                                                      {"produceto", "risk"},
                                                                      {"companyname", "acme"},
                                                                      {"morayconfigfile", SettingsFile()},
                                                                      {"topicid", file_mode ? "4" : "-999"},
                                                                      {"fullpathtopeergroupdata", file_peers},
                                                                      {"fullpathtotestdata", jq_file},
                                                                      {"flags", flags}}));
    ASSERT_EQ(reply.status, 200);
    // Searching at position 0 alone makes this a prefix test: a scored record is recognised by its
    // first member, while an error case gives its whole answer.
    ASSERT_EQ(reply.body.rfind(c.answer_start, 0), 0u) << reply.body << "\n" << tarn_->Stdout();
    if (c.answer_start != "{\"Createdon\":") continue;
    const Json risk = Json::parse(reply.body);
    const std::string field = file_mode ? "topicid4_amount" : "amount";
    // Two transactions show that the document was really read; a record built from an unread one
    // would count none.
    EXPECT_EQ(risk["TransactionCounts"][field], 2) << reply.body;
    EXPECT_EQ(risk["AnomalyCounts"][field], 1) << reply.body;
  }
}

}  // namespace
