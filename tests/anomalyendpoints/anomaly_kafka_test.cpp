// Both anomaly endpoints against a real Kafka-protocol broker (the
// kafka_mock_broker program): training documents and test documents are
// produced to topics, the endpoints read them, and what they produce is read
// back with the project's consumer.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "anomalyendpoints/endpoint_steps.h"
#include "documents.h"
#include "endpoint_fixture.h"
#include "stream/kafka_client.h"
#include "stream/kafkaconsumer.h"
#include "stream/kafkaproducer.h"
#include "stream/lenient_object.h"
#include "stream/stream_settings.h"
#include "support/kafka_mock_broker.h"

namespace {

using anomalytest::Document;
using anomalytest::Outcome;
using Json = nlohmann::ordered_json;

// amount gets the default threshold of 300. A share of the summed deviations is at most 1, so only
// the z-score step can remove amounts.
constexpr char kTrainingFlags[] =
    "topic=amount,topictype=numeric~topic=city,topictype=string,threshnumber=0.7";
// An amount above 100 is an anomaly whatever its score. city has no v2 item, so its score decides.
constexpr char kPredictionFlags[] =
    "topic=amount,type=or,topictype=numeric,v1>100,sc>0.5~topic=city,type=or,topictype=string,sc>0.5";

// Ten amounts around 11 and ten cities of which Rome is rare.
std::string TrainingDocument(const std::string& amount_name = "amount",
                             const std::string& city_name = "city") {
  return Document(
      "train-key-1",
      {{{amount_name, {"10", "11", "12", "10", "11", "12", "10", "11", "12", "11"}},
        {city_name,
         {"Paris", "London", "Paris", "Rome", "London", "Paris", "London", "Paris", "London", "Paris"}}}});
}

// One outlier amount and one unknown city among usual values.
std::string TestDocument(const std::string& amount_name = "amount", const std::string& city_name = "city") {
  return Document("test-key-1", {{{amount_name, {"11", "1000", "12"}}, {city_name, {"Paris", "Zanzibar"}}}});
}

// One broker serves the whole suite, so messages stay in their topics from one test to the next.
// Tests that read back the newest message or expect an empty topic depend on this: nothing may be
// produced to empty-in or never, and a test that needs its own content uses its own topic.
class AnomalyKafka : public anomalytest::EndpointTest {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // The suite owns the broker through a raw static pointer, released here and deleted in
    // TearDownTestSuite. If the start fails, the pointer stays null and the reason is kept for
    // SetUp.
    broker_ = testsupport::MockKafkaBroker::Start(
                  KAFKA_MOCK_BROKER,
                  {"train-in:1", "peers:1", "test-in:1", "risk:1", "empty-in:1", "log:1", "never:1",
                   "not-object:1", "peers-2:1", "risk-2:1", "risk-file:1"},
                  &error)
                  .release();
    start_error_ = error;
  }
  static void TearDownTestSuite() {
    delete broker_;
    broker_ = nullptr;
  }
  void SetUp() override {
    // Has to come before bootstrap() is called on the pointer. A fatal failure in SetUp also skips
    // the test body, so each test reports the start error instead of crashing.
    ASSERT_NE(broker_, nullptr) << start_error_;
    EndpointTest::SetUp();
    WriteSettings("ONPREM=1\nKAFKA_CONNECT_BOOTSTRAP_SERVERS=" + broker_->bootstrap() + "\n");
  }

  // Returns void because ASSERT_TRUE needs that. The capture ends before the assertion, so an
  // early return cannot leave it open and break the next capture.
  static void Produce(const std::string& topic, const std::string& message) {
    testing::internal::CaptureStdout();
    auto result =
        kafkaproducer::Startproducer(streamutils::SplitBrokers(broker_->bootstrap()),
                                     streamutils::getkafkasaslconfig(0), topic, message, "test-key");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.err.ok()) << result.err.message();
  }

  // The newest message of a partition, whole; empty when there is none.
  static std::string Newest(const std::string& topic, int partition = 0) {
    testing::internal::CaptureStdout();
    // The text goes through RestoreClosingBrace so that it can be compared with a full record. For
    // a topic without messages the result must stay empty, as the check on never expects.
    std::string text = kafkaconsumer::consumelinuxchannels(1, 0, 0, -1, 1, broker_->bootstrap(), topic,
                                                           "reader", partition, "", "test", -999)
                           .text;
    testing::internal::GetCapturedStdout();
    return anomalyendpoints::RestoreClosingBrace(text);
  }

  anomalyendpoints::AnomalyTrainRequest StreamTraining() const {
    auto r = TrainRequest();
    r.Consumefrom = "train-in";
    r.Produceto = "peers";
    r.Consumerid = "trainer";
    r.Producerid = "producer-7";
    // The answer repeats this value as TrainingData_Partition, while its Partition member tells
    // where the record was written: -1 and 0 in the first test.
    r.Partition = -1;
    r.Numpartition = 1;
    r.Flags = kTrainingFlags;
    return r;
  }

  anomalyendpoints::AnomalyPredictRequest StreamPrediction() const {
    auto r = PredictRequest();
    // Prediction reads two topics: the peer groups come from Consumefrom and the documents to
    // judge from Inputstream, each with its own consumer id.
    r.Consumefrom = "peers";
    r.Inputstream = "test-in";
    r.Produceto = "risk";
    r.Consumerid = "peer-reader";
    r.Consumeridinputstream = "test-reader";
    r.Producerid = "producer-8";
    r.Flags = kPredictionFlags;
    return r;
  }

  static testsupport::MockKafkaBroker* broker_;
  static std::string start_error_;
};
testsupport::MockKafkaBroker* AnomalyKafka::broker_ = nullptr;
std::string AnomalyKafka::start_error_;

// The record part of an answer: the answer without the members added after
// producing.
std::string RecordOf(const std::string& answer, const std::string& first_added_member) {
  // Searches from the end because the record itself may hold a member of the same name. For
  // example {"a":1,"Partition":0,"Offset":5} with Partition gives {"a":1}. If the member is
  // missing the result is empty, which cannot equal a produced record.
  const size_t at = answer.rfind(",\"" + first_added_member + "\":");
  return at == std::string::npos ? "" : answer.substr(0, at) + "}";
}

// The order matters: training writes the peer groups to peers, and the prediction in the second
// half reads them from there.
TEST_F(AnomalyKafka, TrainThenPredictThroughTopics) {
  Produce("train-in", TrainingDocument());
  const Outcome trained = Train(StreamTraining());
  ASSERT_TRUE(Json::accept(trained.answer)) << trained.answer << "\n" << trained.out;
  const Json answer = Json::parse(trained.answer);

  // The record landed where the answer says, without the answer's members.
  EXPECT_EQ(answer["Partition"], 0);
  const std::string record = Newest("peers");
  EXPECT_EQ(record, RecordOf(trained.answer, "Partition"));
  EXPECT_EQ(record.substr(0, 2), "{ ");
  ASSERT_TRUE(answer["Offset"].is_number_integer());
  EXPECT_GE(answer["Offset"].get<int>(), 0);
  EXPECT_EQ(answer["TrainingData_Partition"], -1);
  EXPECT_EQ(answer["Produceto"], "peers");
  EXPECT_EQ(answer["Consumefrom"], "train-in");
  EXPECT_EQ(answer["Producerid"], "producer-7");
  EXPECT_EQ(answer["train-in_Kafkakey"], "train-key-1");
  EXPECT_EQ(answer["Kafkakey"].get<std::string>().size(), 34u);

  // Amount peers come from the training values; city peers are the words of
  // ratio 1 - count/total at most 0.7: Paris (0.5) and London (0.6), not Rome (0.9).
  const Json& numeric = answer["numericstreams"];
  EXPECT_EQ(numeric["amount_threshnumber"], 300);
  EXPECT_EQ(numeric["amount_lag"], 5);
  ASSERT_TRUE(numeric["amount"].is_array());
  EXPECT_FALSE(numeric["amount"].empty());
  // Checks each peer against the training values without fixing the list, since the z-score step
  // decides which of them remain.
  for (const Json& peer : numeric["amount"]) EXPECT_TRUE(peer == 10 || peer == 11 || peer == 12) << peer;
  auto cities = answer["stringstreams"]["city"].get<std::vector<std::string>>();
  // The order of the words is not part of the check, so they are sorted first. Peers are
  // upper-cased, unlike the document's cities.
  std::sort(cities.begin(), cities.end());
  EXPECT_EQ(cities, (std::vector<std::string>{"LONDON", "PARIS"}));
  EXPECT_EQ(answer["stringstreams"]["city_threshnumber"], 0.7);
  EXPECT_TRUE(
      trained.Printed("INFO [morayanomalytraintarn Success writing peer groups to Partition=0, Offset="))
      << trained.out;

  Produce("test-in", TestDocument());
  const Outcome predicted = Predict(StreamPrediction());
  ASSERT_TRUE(Json::accept(predicted.answer)) << predicted.answer << "\n" << predicted.out;
  const Json risk = Json::parse(predicted.answer);
  const std::string risk_record = Newest("risk");
  EXPECT_EQ(risk_record, RecordOf(predicted.answer, "Partition"));
  EXPECT_EQ(risk["Partition"], 0);
  EXPECT_EQ(risk["Consumefrom"], "peers");
  EXPECT_EQ(risk["Inputstream"], "test-in");
  EXPECT_EQ(risk["Producedto"], "risk");
  EXPECT_FALSE(risk.contains("Topicid"));

  // ordered_json compares objects member by member in order, so amount must also come before city
  // here.
  EXPECT_EQ(risk["TransactionCounts"], Json::parse(R"({"amount":3,"city":2})"));
  EXPECT_EQ(risk["AnomalyCounts"], Json::parse(R"({"amount":1,"city":1})"));
  EXPECT_EQ(risk["Riskdetails"]["Anomaly_amount"], Json::parse("[1000]"));
  // The anomaly keeps the spelling of the test document, although the peers it was compared with
  // are in capitals.
  EXPECT_EQ(risk["Riskdetails"]["Anomaly_city"], Json::parse(R"(["Zanzibar"])"));
  // Equality with the training answer shows that the prediction used the group written to peers.
  EXPECT_EQ(risk["Riskdetails"]["Peers_amount"], numeric["amount"]);
  // One anomaly in three amounts is reported as 0.34, not 0.33, so rounding to the nearest
  // hundredth would fail here. One in two cities gives 0.5.
  EXPECT_EQ(risk["Riskresults"]["amount"], 0.34);
  EXPECT_EQ(risk["Riskresults"]["city"], 0.5);
  EXPECT_TRUE(
      predicted.Printed("INFO [morayanomalypredicttarn Results written to Topic= risk, Partition=0, Offset="))
      << predicted.out;
}

TEST_F(AnomalyKafka, EmptyTopicAnswersNoData) {
  auto r = StreamTraining();
  r.Consumefrom = "empty-in";
  const Outcome o = Train(r);
  EXPECT_EQ(o.answer, anomalyendpoints::kNoDataAnswer);
  EXPECT_TRUE(
      o.Printed("ERROR [morayanomalytraintarn Could not retrieve data from Kafka for Topic=empty-in at "
                "partition=-1- may want to increase your delay parameter or check if Kafka running]"))
      << o.out;
}

TEST_F(AnomalyKafka, TrainingTextThatIsNotAnObject) {
  // Valid JSON, but an array: training accepts only an object. It has its own topic so that it
  // never becomes the newest message of train-in, which other tests read.
  Produce("not-object", "[1,2,3]");
  auto r = StreamTraining();
  r.Consumefrom = "not-object";
  r.Produceto = "peers-2";
  const Outcome o = Train(r);
  EXPECT_EQ(o.answer, anomalyendpoints::CannotParseAnswer("not-object"));
  EXPECT_TRUE(o.Printed("ERROR [morayanomalytraintarn Cannot parse JSON]")) << o.out;
}

TEST_F(AnomalyKafka, InvalidTrainingFlags) {
  // Makes sure there is data whatever test ran before; on an empty topic the run would answer with
  // no data instead of reaching the flags.
  Produce("train-in", TrainingDocument());
  auto r = StreamTraining();
  r.Flags = "topic=amount";
  const Outcome o = Train(r);
  EXPECT_EQ(o.answer, "");
  // The closing map[] is the text of the topics read before the failure, here none.
  EXPECT_TRUE(o.Printed("ERROR [morayanomalytraintarn Invalid flags:Topic type not found map[]]")) << o.out;
}

TEST_F(AnomalyKafka, UnreachableClusterEndsWithoutAnswer) {
  auto r = StreamTraining();
  // Host and port in the request win over the working broker in the settings file. The expected
  // text stops before the cause, which depends on the system.
  r.Brokerhost = "127.0.0.1";
  r.Brokerport = 1;
  const Outcome o = Train(r);
  EXPECT_EQ(o.answer, "");
  EXPECT_TRUE(o.Printed("ERROR [getClient Cannot create client on 127.0.0.1:1 - ")) << o.out;
}

TEST_F(AnomalyKafka, FailuresGoToTheStreamLog) {
  // Replaces the settings from SetUp with ones that also name a log topic, so the failure can be
  // read back as a record.
  WriteSettings("ONPREM=1\nKAFKA_CONNECT_BOOTSTRAP_SERVERS=" + broker_->bootstrap() +
                "\nLOGSTREAMTOPIC=log\n");
  auto r = StreamTraining();
  // With no partitions the training fails after the settings are read, which gives a message to
  // log.
  r.Numpartition = 0;
  const Outcome o = Train(r);
  EXPECT_EQ(o.answer, "");
  const std::string logged = Newest("log");
  ASSERT_TRUE(Json::accept(logged)) << logged;
  const Json record = Json::parse(logged);
  EXPECT_EQ(record["SERVICE"], "TARN");
  const std::string message = record["MESSAGE"];
  EXPECT_NE(message.find("] ERROR [morayanomalytraintarn TARN Cannot not get partitions]"), std::string::npos)
      << message;
}

// Training in file mode: the document comes from a file, nothing is produced
// (the cluster is still checked), and a field whose name has capitals gets
// its peer group although training flags are lower-cased.
TEST_F(AnomalyKafka, FileModeTrainingAndPrediction) {
  const std::string training_file = dir_.File("training.json");
  testsupport::WriteText(
      training_file,
      anomalytest::QuotedLiteral(TrainingDocument("topicid12_Amount", "topicid12_City")) + "\n");
  auto r = StreamTraining();
  r.Topicid = 12;
  r.Produceto = "never";
  r.Maintrainingfile = training_file;
  // Backslashes become slashes in the reported path, and the file name is built from the topic id:
  // C:/data/anomaly_peergroup_topicid12_.json.
  r.Fullpathtotrainingdata = "C:\\data";
  r.Flags = "topic=Amount,topictype=numeric~topic=City,topictype=string,threshnumber=0.7";
  const Outcome trained = Train(r);
  ASSERT_TRUE(Json::accept(trained.answer)) << trained.answer << "\n" << trained.out;
  const Json answer = Json::parse(trained.answer);
  EXPECT_EQ(answer["Produceto"], "C:/data/anomaly_peergroup_topicid12_.json");
  EXPECT_EQ(answer["Topicid"], 12);
  EXPECT_EQ(answer["Consumefrom"], training_file);
  EXPECT_EQ(answer["Partition"], -1);
  EXPECT_EQ(answer["Offset"], -1);
  EXPECT_FALSE(answer.contains("Kafkakey"));
  // The settings are stored under the lower-cased flag name, but the peer group under the
  // document's own field name, so the two keys differ in case.
  EXPECT_EQ(answer["numericstreams"]["topicid12_amount_lag"], 5);
  EXPECT_FALSE(answer["numericstreams"]["topicid12_Amount"].empty());
  EXPECT_EQ(answer["stringstreams"]["topicid12_City"].size(), 2u);
  // The answer alone does not prove that nothing was produced; the empty topic does.
  EXPECT_EQ(Newest("never"), "");

  // The answer serves as the peer-group file of a prediction in file mode.
  const std::string peer_file = dir_.File("peers.json"), test_file = dir_.File("test.json");
  testsupport::WriteText(peer_file, anomalytest::QuotedLiteral(trained.answer));
  testsupport::WriteText(test_file,
                         anomalytest::QuotedLiteral(TestDocument("topicid12_Amount", "topicid12_City")));
  // The request still names the stream topics, but the two file paths take their place. Unlike
  // training in file mode, the prediction still produces its record to a topic.
  auto p = StreamPrediction();
  p.Topicid = 12;
  p.Produceto = "risk-file";
  p.Fullpathtopeergroupdata = peer_file;
  p.Fullpathtotestdata = test_file;
  p.Flags = "topic=Amount,type=or,topictype=numeric,v1>100,sc>0.5~topic=City,type=or,topictype=string,sc>0.5";
  const Outcome predicted = Predict(p);
  ASSERT_TRUE(Json::accept(predicted.answer)) << predicted.answer << "\n" << predicted.out;
  const Json risk = Json::parse(predicted.answer);
  EXPECT_EQ(Newest("risk-file"), RecordOf(predicted.answer, "Partition"));
  EXPECT_EQ(risk["Topicid"], 12);
  EXPECT_EQ(risk["Peergroup"], peer_file);
  // Consumefrom names the test data in file mode, while in stream mode it names the peer-group
  // topic. The peer file is reported as Peergroup.
  EXPECT_EQ(risk["Consumefrom"], test_file);
  EXPECT_EQ(risk["AnomalyCounts"], Json::parse(R"({"topicid12_Amount":1,"topicid12_City":1})"));
  EXPECT_EQ(risk["Riskdetails"]["Anomaly_topicid12_Amount"], Json::parse("[1000]"));
}

TEST_F(AnomalyKafka, UnreadableTrainingFile) {
  auto r = StreamTraining();
  r.Topicid = 3;
  r.Maintrainingfile = dir_.File("missing.json");
  const Outcome o = Train(r);
  EXPECT_EQ(o.answer, "");
  EXPECT_TRUE(o.Printed(
      "ERROR [morayanomalytraintarn Cannot read Training datafile for Topicid=3 from: " + r.Maintrainingfile +
      "; Error=open " + r.Maintrainingfile + ": no such file or directory]"))
      << o.out;
}

// An empty input stream still gives a record: every topic counts 0.
TEST_F(AnomalyKafka, EmptyInputStream) {
  // Written by hand instead of by training, so the peers are known exactly. There is no string
  // group, yet city still gets its counts from the flags.
  Produce("peers-2", R"({ "numericstreams":{"amount":[10,11,12]}, "stringstreams":{}})");
  auto p = StreamPrediction();
  p.Consumefrom = "peers-2";
  p.Inputstream = "empty-in";
  p.Produceto = "risk-2";
  const Outcome o = Predict(p);
  ASSERT_TRUE(Json::accept(o.answer)) << o.answer << "\n" << o.out;
  const Json risk = Json::parse(o.answer);
  EXPECT_EQ(risk["TransactionCounts"], Json::parse(R"({"amount":0,"city":0})"));
  EXPECT_EQ(risk["AnomalyCounts"], Json::parse(R"({"amount":0,"city":0})"));
  EXPECT_EQ(risk["Riskdetails"]["Peers_amount"], Json::parse("[10,11,12]"));
  // With nothing to judge there are no risks per topic, but Status must still be present and 0.
  EXPECT_EQ(risk["Riskresults"]["Status"], 0);
  EXPECT_EQ(Newest("risk-2"), RecordOf(o.answer, "Partition"));
}

// Missing peer groups end the prediction with the no-data answer, whereas a missing input stream
// still gives a record. This is printed as a warning, while training prints an error for an empty
// topic.
TEST_F(AnomalyKafka, NoPeerGroupRecord) {
  auto p = StreamPrediction();
  p.Consumefrom = "empty-in";
  const Outcome o = Predict(p);
  EXPECT_EQ(o.answer, anomalyendpoints::kNoDataAnswer);
  EXPECT_TRUE(
      o.Printed("WARN [morayanomalypredicttarn Could not retrieve data from Kafka Topic=empty-in, "
                "Partition=0 - does not seem to be any data]"))
      << o.out;
}

}  // namespace
