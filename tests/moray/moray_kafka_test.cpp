// Stream training against a real Kafka-protocol broker (the kafka_mock_broker
// program, started once for the suite): documents are produced to topics,
// consumed, trained and the model description produced to the output topic.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/globals.h"
#include "moray/moraytraining.h"
#include "moray_test_util.h"
#include "stream/kafka_client.h"
#include "stream/kafka_config.h"
#include "stream/kafkaconsumer.h"
#include "stream/kafkaproducer.h"
#include "stream/random_ids.h"
#include "support/kafka_mock_broker.h"
#include "support/project_tools.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using core::json::Json;
using moraytest::CaptureOutput;
using moraytest::Contains;
using moraytest::Document;
using moraytest::Var;
using moraytraining::MoraytrainingRequest;

// A loopback port that nothing listens on.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still zero from the empty initialiser, so bind lets the kernel choose a free port.
  // The number is known only once getsockname has written it back into addr, in network byte
  // order, hence the ntohs at the end.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The socket was bound but not put into the listening state, so after the close a connection to
  // this port is refused at once and a test need not wait for a timeout.
  close(fd);
  return ntohs(addr.sin_port);
}

// Returns what the shell command wrote to standard output, or nullopt when the pipe cannot be
// opened or the command ends with a non-zero status. Success without output gives an empty string,
// so a caller can tell it from a failure.
std::optional<std::string> RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose waits for the command and yields its exit status. It comes after the loop has read to
  // the end of the pipe, since closing earlier would cut off a command that is still writing.
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// The answer without its "Partition" and "Offset" members, which producing adds.
std::string WithoutLanding(const std::string& answer, const Json& parsed) {
  // The expected tail is rebuilt from the parsed numbers and compared with the real one, so the
  // two members must stand last, in this order and without spaces. Partition 1 and offset 0 give
  // ,"Partition":1,"Offset":0} as the tail.
  const std::string landing = ",\"Partition\":" + std::to_string(parsed["Partition"].get<int64_t>()) +
                              ",\"Offset\":" + std::to_string(parsed["Offset"].get<int64_t>()) + "}";
  EXPECT_EQ(answer.substr(answer.size() - landing.size()), landing);
  // The part cut off includes the closing brace of the object, so a brace is put back to get the
  // text as it was before producing.
  return answer.substr(0, answer.size() - landing.size()) + "}";
}

// The broker, its start error and the saved passphrase are static and live for a whole suite,
// while the folder and the working directory belong to one test. MorayFileMode inherits the two
// suite functions, so googletest runs them again for that suite: it gets a newly started broker
// through the same pointer, and topics filled by the tests of this suite do not carry over.
class MorayKafka : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // Topics are given as name:partitions. The topics passed to ProduceTo and CheckProduced need
    // three partitions, because both compute the partition with HashPartition(key, 3); the log
    // topics have one, because NewestLogMessage looks at partition 0 alone.
    broker_ = testsupport::MockKafkaBroker::Start(
                  KAFKA_MOCK_BROKER,
                  {"train3:3", "result3:3", "trainlabels:3", "resultlabels:3", "parts:3", "result_parts:3", "empty:3", "bad:1", "result_file:3",
                   "result_real_file:3", "result_dead:3", "log_np:1", "log_bad:1", "log_dead:1", "log_file:1", "log_train:1", "log_literal:1"},
                  &error)
                  .release();
    // The error text is kept because a failed start is reported later: broker_ is then null and
    // the assertion in SetUp prints this text for the test.
    start_error_ = error;
    // Model files are sealed; training refuses to write them without a passphrase.
    saved_passphrase_ = core::globals::Settings().modelpassphrase;
    // The settings object is shared by the whole program, so the old passphrase is saved first and
    // put back in TearDownTestSuite; suites that run later must not see this one.
    core::globals::Settings().modelpassphrase = "moray-kafka-test-passphrase";
  }
  static void TearDownTestSuite() {
    core::globals::Settings().modelpassphrase = saved_passphrase_;
    // release() in SetUpTestSuite handed the ownership to the raw pointer, so the broker is
    // deleted here. If the start failed the pointer is null and the delete does nothing.
    delete broker_;
    broker_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests can use broker_ without
    // checking it. TearDown still runs; resetting the empty cwd_ is then harmless.
    ASSERT_NE(broker_, nullptr) << start_error_;
    moraytest::ClearStreamSettings();
    // The working directory moves into the temporary folder, so that relative paths such as the
    // default ./models end up there. The models folder is made beforehand for the CSV and model
    // files.
    cwd_.emplace(dir_.path());
    fs::create_directories(dir_.path() / "models");
  }
  void TearDown() override {
    // The working directory is given up while dir_ still exists, as the fixture's members are
    // destroyed only after TearDown.
    cwd_.reset();
    moraytest::ClearStreamSettings();
  }

  // Static, so that the static helpers ProduceTo and Newest can use it. It dereferences broker_
  // and may be called only after SetUp has checked the pointer.
  static std::string Cluster() { return broker_->bootstrap(); }

  // A MORAY settings file for the mock cluster (on premises: no SASL, no TLS).
  std::string SettingsFile(const std::string& logtopic = "") {
    // The path is the same for each call, so a test that calls this after Request() replaces the
    // settings which Request() wrote. With the default argument the LOGSTREAMTOPIC line has an
    // empty value.
    const std::string file = dir_.File("moray/moray.env");
    testsupport::WriteText(file, "SASLMECHANISM=PLAIN\nONPREM=1\nLOGSTREAMTOPIC=" + logtopic +
                                     "\nKAFKA_CONNECT_BOOTSTRAP_SERVERS=" + Cluster() + "\n");
    return file;
  }

  // A request for stream mode: Topicid, Partition and Numpartition keep their defaults -999, -1
  // and 3, which means partitions 0 to 2 of the topic are read. The consumer id c1 returns in the
  // file names and in Algokey, as in models/c1.csv and c1_json, so a test that changes it must
  // expect other names.
  MoraytrainingRequest Request(const std::string& consumefrom, const std::string& produceto) {
    MoraytrainingRequest r;
    r.Consumefrom = consumefrom;
    r.Produceto = produceto;
    r.Consumerid = "c1";
    r.Producerid = "p1";
    r.Companyname = "acme";
    r.Morayconfigfile = SettingsFile();
    r.Modelruns = 1;
    r.Trainingdatafilepathonly = dir_.File("models");
    return r;
  }

  // Produces message to the given partition of a 3-partition topic, with a
  // key that the producer's partitioner sends there.
  static void ProduceTo(const std::string& topic, int partition, const std::string& message) {
    // The partition follows from the hash of the key, so random keys are tried until one hashes to
    // the wanted partition. The argument must be 0, 1 or 2; with another value the loop would not
    // end.
    std::string key;
    do {
      key = streamutils::GenerateRandomStringConsumer(30);
    } while (kafkaproducer::HashPartition(key, 3) != partition);
    kafkaproducer::ProduceResult result;
    CaptureOutput([&] {
      result = kafkaproducer::Startproducer(streamutils::SplitBrokers(Cluster()), streamutils::getkafkasaslconfig(0),
                                            topic, message, key);
    });
    // An ASSERT in a helper returns from the helper alone: after a failure here the calling test
    // goes on, already marked as failed.
    ASSERT_TRUE(result.err.ok()) << result.err.message();
    ASSERT_EQ(result.partition, std::to_string(partition));
  }

  // The MESSAGE of the newest stream-log record of a one-partition log topic.
  static std::string NewestLogMessage(const std::string& topic) {
    std::string text = Newest(topic, 0);
    // Without this check an empty text would make size() - 1 wrap around to a huge number in the
    // next statement.
    if (text.empty()) return "";
    // The consumer's text ends in a comma where the closing brace was, so {"a":1} arrives as
    // {"a":1, and the brace is put back before parsing. Exceptions are switched off; text that
    // does not parse gives a value that is no object, and so an empty result.
    Json record = Json::parse(text.substr(0, text.size() - 1) + "}", nullptr, false);
    return record.is_object() ? record.value("MESSAGE", "") : "";
  }

  // The newest message of a partition as the project's consumer returns it
  // (without its last character, followed by a comma).
  static std::string Newest(const std::string& topic, int partition) {
    kafkaconsumer::CollectionResult result;
    CaptureOutput([&] {
      result = kafkaconsumer::consumelinuxchannels(1, 0, 0, -1, 1, Cluster(), topic, "reader", partition, "",
                                                   "test", -999);
    });
    return result.text;
  }

  std::string Run(const MoraytrainingRequest& r, std::string* out,
                  const moraytraining::Orchestrators& orchestrators = moraytraining::DefaultOrchestrators()) {
    // Returns the answer and hands the printed text back through out, so that a test can check
    // both. With the default orchestrators real training takes place; tests that care only about
    // the hand-over pass those of a Stubs object, which records the requests.
    std::string answer;
    *out = CaptureOutput([&] { answer = moraytraining::Runmoraytraining(r, "edge-host:8123", orchestrators); });
    return answer;
  }

  // Owned by the suite functions: set in SetUpTestSuite, deleted and set to null in
  // TearDownTestSuite.
  static testsupport::MockKafkaBroker* broker_;
  static std::string start_error_;
  static std::string saved_passphrase_;
  testsupport::TempDir dir_;
  // Optional because the change of directory has to start in SetUp and end in TearDown, not with
  // the construction of the fixture.
  std::optional<testsupport::ScopedCwd> cwd_;
};
testsupport::MockKafkaBroker* MorayKafka::broker_ = nullptr;
std::string MorayKafka::start_error_;
std::string MorayKafka::saved_passphrase_;

// Checks the answer of a successful training and that the produced message is
// the answer without "Partition" and "Offset"; returns the parsed answer.
Json CheckProduced(const std::string& answer, const std::string& produceto, const std::string& cluster,
                   const std::function<std::string(const std::string&, int)>& newest) {
  Json parsed = Json::parse(answer, nullptr, false);
  EXPECT_TRUE(parsed.is_object()) << answer;
  // The function returns a value, so googletest's ASSERT macros, which return nothing, cannot be
  // used. The early return stops the member lookups below from running on something that is no
  // object.
  if (!parsed.is_object()) return parsed;
  const std::string produced = WithoutLanding(answer, parsed);
  EXPECT_FALSE(Contains(produced, "\"Partition\""));
  EXPECT_FALSE(Contains(produced, "\"Offset\""));
  const int partition = static_cast<int>(parsed["Partition"].get<int64_t>());
  // The reported partition must be the one that the key inside the message hashes to, which ties
  // the kafkakey member to the key used for producing.
  EXPECT_EQ(partition, kafkaproducer::HashPartition(parsed["kafkakey"].get<std::string>(), 3));
  // Newest is a protected member of the fixture and this is a free function, so the test passes it
  // in. The consumer replaces the last character by a comma, and the expected text is altered in
  // the same way.
  EXPECT_EQ(newest(produceto, partition), produced.substr(0, produced.size() - 1) + ",");
  // An independent client (kcat, a test dependency) sees the same message at
  // the reported offset.
  auto read = RunCommand("kcat -b '" + cluster + "' -C -t '" + produceto + "' -p " + std::to_string(partition) +
                         " -o " + std::to_string(parsed["Offset"].get<int64_t>()) + " -c 1 -e -q 2>/dev/null");
  // kcat ends each message with a line feed. If the command failed, the placeholder text appears
  // in the failure message in place of an empty string.
  EXPECT_EQ(read.value_or("<kcat failed>"), produced + "\n");
  return parsed;
}

// The order is part of the check. The last two names are added by producing and the fifteen before
// them by the result JSON. The size of the list also serves to find the last member of the
// training's own record, so a new member must be entered here at its right place.
const std::vector<std::string> kAppendedMembers = {
    "Topicid",         "ConsumeridFrom", "Producerid",       "ConsumingFrom",    "ProduceTo",
    "Companyname",     "BrokerhostPort", "Islogistic",       "TARNHOST",         "TARNMACHINENAME",
    "Modelruns",       "ModelSearchTuner", "TrainingData_Partition", "BytesWritten", "kafkakey",
    "Partition",       "Offset"};

// The tail of the member list must be the appended members in order.
void ExpectAppendedMembers(const std::string& answer) {
  std::vector<std::string> order = moraytest::MemberOrder(answer);
  // Has to be fatal: with fewer members than the list, the iterator arithmetic below would start
  // before the beginning of the vector.
  ASSERT_GE(order.size(), kAppendedMembers.size()) << answer;
  EXPECT_EQ(std::vector<std::string>(order.end() - static_cast<long>(kAppendedMembers.size()), order.end()),
            kAppendedMembers);
}

// A document in one partition of a 3-partition topic is consumed (the two
// empty partitions add nothing), trained by the regression families, and the
// description lands on the output topic.
TEST_F(MorayKafka, StreamModeTrainsAndProducesTheModelDescription) {
  // Checked first, so that a machine without kcat fails with a clear reason and not at the
  // comparison in CheckProduced.
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  ProduceTo("train3", 1, moraytest::LinearDocument(12));
  MoraytrainingRequest r = Request("train3", "result3");
  r.Morayconfigfile = SettingsFile("log_train");
  std::string out;
  const std::string answer = Run(r, &out);
  ASSERT_FALSE(answer.empty()) << out;
  Json parsed = CheckProduced(answer, "result3", Cluster(), Newest);
  // The training's own details line reached the stream log, as a record with
  // the five keys in order, read back by kcat.
  auto log = RunCommand("kcat -b '" + Cluster() + "' -C -t log_train -p 0 -o beginning -e -q");
  ASSERT_TRUE(log.has_value());
  const size_t details = log->find("] INFO [Runallxp Algorithm Details: BEST Algorithm=");
  ASSERT_NE(details, std::string::npos) << *log;
  // kcat prints one record per line, so the record runs from the line feed before the match to the
  // one after it. When no line feed comes before, the match is in the first record and the text
  // starts at 0.
  const size_t begin = log->rfind('\n', details) == std::string::npos ? 0 : log->rfind('\n', details) + 1;
  Json record = Json::parse(log->substr(begin, log->find('\n', details) - begin), nullptr, false);
  ASSERT_TRUE(record.is_object()) << *log;
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  // The comparison works because the Json type keeps its members in the order of the text; sorted
  // by name, HOST would come first.
  EXPECT_EQ(keys, (std::vector<std::string>{"MESSAGE", "SERVICE", "HOST", "PORT", "KAFKA_CONNECT_BOOTSTRAP_SERVERS"}));
  EXPECT_NE(record.value("MESSAGE", "").find("Algokey=c1_json"), std::string::npos);
  ExpectAppendedMembers(answer);
  EXPECT_EQ(parsed["Algokey"], "c1_json");
  EXPECT_EQ(parsed["DependentVariable"], "y");
  EXPECT_EQ(parsed["Filename"], dir_.File("models") + "/c1.csv");
  EXPECT_EQ(parsed["Topicid"], -999);
  EXPECT_EQ(parsed["ConsumingFrom"], "train3");
  EXPECT_EQ(parsed["ProduceTo"], "result3");
  EXPECT_EQ(parsed["BrokerhostPort"], Cluster());
  EXPECT_EQ(parsed["TARNHOST"], "edge-host:8123");
  EXPECT_EQ(parsed["Islogistic"], 0);
  EXPECT_EQ(parsed["ModelSearchTuner"], 80);
  // The request names no single partition, and the member repeats its -1; it does not tell that
  // the document lay in partition 1.
  EXPECT_EQ(parsed["TrainingData_Partition"], -1);
  EXPECT_EQ(parsed["kafkakey"].get<std::string>().size(), 34u);

  const std::string csv = testsupport::ReadText(dir_.File("models/c1.csv"));
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "Date,a,b,y");
  // One header line and twelve rows, each ended by a line feed, the last one too.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 13);
  EXPECT_TRUE(Contains(out, "INFO [moraytraining TARN will consume from partition(s):]\n[0 1 2]\n")) << out;
  EXPECT_TRUE(Contains(out, "INFO [moraytraining Reading from Kafka - train3]"));
  EXPECT_TRUE(Contains(out, "INFO [moraytraining Algo file - " + answer + "]"));
  EXPECT_TRUE(fs::exists(dir_.File("models/c1_json_.info")));
}

// islogistic asks for classification: the logistic family and the network
// compete, and the description says so.
TEST_F(MorayKafka, StreamModeClassification) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  ProduceTo("trainlabels", 2, moraytest::LabelDocument(16));
  MoraytrainingRequest r = Request("trainlabels", "resultlabels");
  // With another consumer id the files are named c2, and both the Algokey and the .info file
  // follow from it.
  r.Consumerid = "c2";
  r.Islogistic = 1;
  r.Identifier = "labels-1";
  std::string out;
  const std::string answer = Run(r, &out);
  ASSERT_FALSE(answer.empty()) << out;
  Json parsed = CheckProduced(answer, "resultlabels", Cluster(), Newest);
  ExpectAppendedMembers(answer);
  EXPECT_EQ(parsed["Algokey"], "c2_json");
  const std::string algo = parsed["Algo"].get<std::string>();
  // Which of the two wins depends on the training, so the test accepts either suffix: lgt or nn.
  EXPECT_TRUE(algo == "c2_jsonlgt" || algo == "c2_jsonnn") << algo;
  EXPECT_EQ(parsed["DependentVariable"], "label");
  EXPECT_EQ(parsed["Identifier"], "labels-1");
  EXPECT_EQ(parsed["Islogistic"], 1);
  EXPECT_TRUE(Contains(out, "INFO [dotraininglogistic]")) << out;
  EXPECT_FALSE(Contains(out, "Runallxp"));
  EXPECT_TRUE(fs::exists(dir_.File("models/c2_json_.info")));
}

// Partition 2 alone is read, whatever numpartition says; the tuner is
// corrected and passed as a fraction.
TEST_F(MorayKafka, OnePartitionAndTheCorrectedTuner) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  // The two partitions hold different column names, a and y against c and z, so the header of the
  // CSV file and the dependent variable show which one was read.
  ProduceTo("parts", 0, Document({{{"Independentvariable", "a", {"1", "2"}, "2"}, {"Dependentvariable", "y", {"3", "4"}, "2"}}}));
  ProduceTo("parts", 2, Document({{{"Independentvariable", "c", {"5", "6"}, "2"}, {"Dependentvariable", "z", {"7", "8"}, "2"}}}));
  // One value above the range and one below it. Both become 80, which the orchestrator receives as
  // 80 / 100 = 0.8 while the answer keeps the 80.
  for (int64_t tuner : {150, -5}) {
    MoraytrainingRequest r = Request("parts", "result_parts");
    r.Partition = 2;
    r.Numpartition = 1;
    r.Modelsearchtuner = tuner;
    // Made anew in each pass, so that the recorded requests start from none and the expected count
    // stays at one.
    moraytest::Stubs stubs;
    std::string out;
    const std::string answer = Run(r, &out, stubs.orchestrators());
    ASSERT_EQ(stubs.regression->requests().size(), 1u) << out;
    EXPECT_EQ(stubs.regression->requests()[0].searchtuner, 0.8);
    EXPECT_EQ(stubs.regression->requests()[0].depvar, "z");
    const std::string csv = testsupport::ReadText(dir_.File("models/c1.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "Date,c,z");
    Json parsed = CheckProduced(answer, "result_parts", Cluster(), Newest);
    ExpectAppendedMembers(answer);
    EXPECT_EQ(parsed["ModelSearchTuner"], 80);
    EXPECT_EQ(parsed["TrainingData_Partition"], 2);
    EXPECT_TRUE(Contains(out, "INFO [moraytraining TARN will consume from partition(s):]\n[2]\n")) << out;
    EXPECT_TRUE(Contains(out, "bytes read from partition=2]")) << out;
  }
}

// Failures that end the request; the stream log hears about most of them.
TEST_F(MorayKafka, NoPartitionsEndsWithoutAnswerAndIsLogged) {
  MoraytrainingRequest r = Request("train3", "result_np");
  r.Morayconfigfile = SettingsFile("log_np");
  // Partition is still -1, so the list is built from Numpartition, and 0 gives an empty list. The
  // run ends before it reads, and the answer is an empty string, not an object with an ERROR
  // member.
  r.Numpartition = 0;
  moraytest::Stubs stubs;
  std::string out;
  EXPECT_EQ(Run(r, &out, stubs.orchestrators()), "");
  EXPECT_TRUE(Contains(out, "] ERROR [moraytraining TARN Cannot not get partitions]")) << out;
  EXPECT_TRUE(stubs.regression->requests().empty());
  EXPECT_TRUE(Contains(NewestLogMessage("log_np"), "] ERROR [moraytraining TARN Cannot not get partitions]"));
}

TEST_F(MorayKafka, EmptyTopicAnswersThatNothingWasRead) {
  // No test produces to this topic, so its partitions exist but hold no message. Unlike the case
  // without partitions, the caller gets an ERROR object.
  MoraytrainingRequest r = Request("empty", "result_empty");
  moraytest::Stubs stubs;
  std::string out;
  EXPECT_EQ(Run(r, &out, stubs.orchestrators()),
            "{\"ERROR\":\"Could not retrieve data from Kafka - may want to increase your delay parameter or check if "
            "Kafka running\"}");
  EXPECT_TRUE(Contains(out, "] ERROR [moraytraining Could not retrieve data from Kafka - may want to increase your "
                            "delay parameter or check if Kafka running]"))
      << out;
  EXPECT_FALSE(Contains(out, "Success reading message(s)"));
  EXPECT_TRUE(stubs.regression->requests().empty());
  EXPECT_FALSE(fs::exists(dir_.File("models/c1.csv")));
}

TEST_F(MorayKafka, TextThatIsNoObjectIsRefused) {
  // Valid JSON, but an array and not an object. Its seven characters are the 7 bytes in the
  // message expected below.
  ProduceTo("bad", 0, "[1,2,3]");
  MoraytrainingRequest r = Request("bad", "result_bad");
  r.Morayconfigfile = SettingsFile("log_bad");
  // The topic has one partition, so it is named here; the default list would ask for partitions 0,
  // 1 and 2.
  r.Partition = 0;
  moraytest::Stubs stubs;
  std::string out;
  EXPECT_EQ(Run(r, &out, stubs.orchestrators()), "{\"ERROR\":\"TARN cannot parse the json in topic:bad\"}");
  EXPECT_TRUE(Contains(out, "] ERROR [moraytraining Cannot parse JSON]")) << out;
  EXPECT_TRUE(Contains(out, "INFO [moraytraining Success reading message(s) from: bad - 7 bytes read from partition=0]"))
      << out;
  EXPECT_TRUE(Contains(NewestLogMessage("log_bad"), "] ERROR [moraytraining Cannot parse JSON]"));
  EXPECT_TRUE(stubs.regression->requests().empty());
}

// File mode: the document comes from a file holding it as a quoted literal.
class MorayFileMode : public MorayKafka {
 protected:
  // The document file, named with a backslash so that "ConsumingFrom" shows
  // the slash form.
  std::string DocumentFile(const std::string& document) {
    // On a POSIX system a backslash is an ordinary character in a file name, so this is one file
    // directly in the temporary folder, and no folder called in is needed.
    const std::string file = dir_.File("in\\doc.txt");
    testsupport::WriteText(file, core::json::Quote(document));
    return file;
  }
};

TEST_F(MorayFileMode, ProducingFailureAnswersCannotWriteToKafka) {
  MoraytrainingRequest r = Request("", "result_dead");
  r.Morayconfigfile = SettingsFile("log_dead");
  r.Topicid = 7;
  r.Trainingdatafilepath = DocumentFile(moraytest::LinearDocument(4));
  r.Brokerhost = "127.0.0.1";
  // Brokerhost and Brokerport direct the producing to a dead port, while the settings file still
  // names the live cluster.
  r.Brokerport = ClosedPort();
  moraytest::Stubs stubs;
  std::string out;
  EXPECT_EQ(Run(r, &out, stubs.orchestrators()), "{\"ERROR\":\"Cannot write to Kafka\"}");
  // The training has already been handed over when producing fails, so the answer reports an error
  // although a request was recorded.
  EXPECT_EQ(stubs.regression->requests().size(), 1u);
  EXPECT_TRUE(Contains(out, "] ERROR [morayproducealgo: ")) << out;
  EXPECT_TRUE(Contains(out, "] ERROR [moraytraining - ")) << out;
  // The stream log goes to the settings file's cluster, which is alive.
  EXPECT_TRUE(Contains(NewestLogMessage("log_dead"), "] ERROR [moraytraining - "));
}

TEST_F(MorayFileMode, UnreadableFileEndsWithoutAnswerAndIsLogged) {
  MoraytrainingRequest r = Request("", "result_file");
  r.Morayconfigfile = SettingsFile("log_file");
  r.Topicid = 7;
  r.Trainingdatafilepath = dir_.File("missing.txt");
  moraytest::Stubs stubs;
  std::string out;
  EXPECT_EQ(Run(r, &out, stubs.orchestrators()), "");
  // The path appears twice, once from the message itself and once inside the text of the error.
  const std::string line = "] ERROR [moraytraining Cannot read Training datafile for Topicid=7 from: " +
                           r.Trainingdatafilepath + "; Error=open " + r.Trainingdatafilepath +
                           ": no such file or directory]";
  EXPECT_TRUE(Contains(out, line)) << out;
  EXPECT_TRUE(Contains(NewestLogMessage("log_file"), line));
  EXPECT_TRUE(stubs.regression->requests().empty());
}

// White space around the literal (`jq -Rs .` ends the file with a line end)
// is read; a file that is no literal is named in the answer.
TEST_F(MorayFileMode, QuotedLiteralWithWhiteSpaceOrNoLiteral) {
  const std::string document = moraytest::LinearDocument(4);
  struct Case {
    const char* name;
    std::string content;
    bool trains;
  };
  const Case cases[] = {
      {"jq -Rs form", core::json::Quote(document + "\n") + "\n", true},
      {"blanks around", " \t" + core::json::Quote(document) + "\r\n\n", true},
      {"not in quotes", document, false},
      {"text after the literal", core::json::Quote(document) + "x", false},
  };
  for (const Case& c : cases) {
    MoraytrainingRequest r = Request("", "result_file");
    r.Morayconfigfile = SettingsFile("log_literal");
    r.Topicid = 7;
    r.Trainingdatafilepath = dir_.File("doc.txt");
    testsupport::WriteText(r.Trainingdatafilepath, c.content);
    moraytest::Stubs stubs;
    std::string out;
    const std::string answer = Run(r, &out, stubs.orchestrators());
    // For the accepted forms it is enough that one request reached the regression stub; the answer
    // is not checked.
    if (c.trains) {
      EXPECT_EQ(stubs.regression->requests().size(), 1u) << c.name << "\n" << out;
      continue;
    }
    // Unlike a file that cannot be opened, which ends with an empty answer, a file with the wrong
    // content gives the caller an ERROR object with its path.
    EXPECT_EQ(answer, "{\"ERROR\":\"TARN cannot read the datafile " + r.Trainingdatafilepath +
                          ": the file does not hold one quoted string literal\"}")
        << c.name;
    const std::string line =
        "] ERROR [moraytraining Cannot read Training datafile for Topicid=7 from: " + r.Trainingdatafilepath +
        "; Error=the file does not hold one quoted string literal]";
    EXPECT_TRUE(Contains(out, line)) << c.name << "\n" << out;
    EXPECT_TRUE(Contains(NewestLogMessage("log_literal"), line)) << c.name;
    EXPECT_TRUE(stubs.regression->requests().empty()) << c.name;
  }
}

// The whole road in file mode with real training: topic id 7, the default
// folder ./models, the CSV file named after it, the result members in order.
TEST_F(MorayFileMode, TrainsFromTheDocumentFile) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  // The topic name still appears in the line about reading from Kafka, but the data comes from the
  // file, and ConsumingFrom holds the file's path.
  MoraytrainingRequest r = Request("ignored-topic", "result_real_file");
  r.Topicid = 7;
  r.Trainingdatafilepath = DocumentFile(moraytest::LinearDocument(12));
  r.Trainingdatafilepathonly = "";  // the default folder
  r.Modelsearchtuner = 150;
  r.Identifier = "line-7";
  std::string out;
  const std::string answer = Run(r, &out);
  ASSERT_FALSE(answer.empty()) << out;
  Json parsed = CheckProduced(answer, "result_real_file", Cluster(), Newest);
  ExpectAppendedMembers(answer);
  std::vector<std::string> order = moraytest::MemberOrder(answer);
  EXPECT_EQ(order.front(), "Algokey");
  // The member just before the appended ones is the last of the training's own record: its index
  // is the number of members less the 17 appended ones, less one.
  EXPECT_EQ(order[order.size() - kAppendedMembers.size() - 1], "AccuracyThreshold");
  EXPECT_EQ(parsed["Filename"], "./models/c1_topicid7.csv");
  EXPECT_EQ(parsed["Algokey"], "c1_topicid7_json");
  EXPECT_EQ(parsed["Identifier"], "line-7");
  EXPECT_EQ(parsed["Fullpathtomodels"], "./models");
  EXPECT_EQ(parsed["Topicid"], 7);
  EXPECT_EQ(parsed["ConsumingFrom"], dir_.File("in/doc.txt"));
  EXPECT_EQ(parsed["ModelSearchTuner"], 80);
  // The value is the position of the comma before the member, which equals the length of the text
  // in front of it.
  EXPECT_EQ(parsed["BytesWritten"].get<size_t>(), answer.find(",\"BytesWritten\""));
  EXPECT_TRUE(fs::exists("models/c1_topicid7.csv"));
  EXPECT_TRUE(Contains(out, "INFO [moraytraining Reading from Kafka - ignored-topic]")) << out;
  EXPECT_TRUE(Contains(out, "Training Dataset for Topicid=7 Training Dataset={\"RowsAlignedData\""));
}

}  // namespace

namespace {

// families=all and a time budget reach the orchestrator, no value leaves the
// default (spec, no budget), and another value is refused before anything is
// read or trained.
TEST_F(MorayFileMode, TheFamiliesParameterReachesTheTrainingOrIsRefused) {
  struct Case {
    const char* families;
    const char* maxseconds;
    std::optional<train::FamilySet> trained;  // nullopt: refused
    // No budget and a budget of zero are different: an empty maxseconds gives nullopt, while "0"
    // gives 0.0.
    std::optional<double> budget;
    const char* refusal;
  };
  const Case cases[] = {
      {"all", "", train::FamilySet::kAll, std::nullopt, ""},
      {"", "", train::FamilySet::kSpec, std::nullopt, ""},
      {"spec", "2.5", train::FamilySet::kSpec, 2.5, ""},
      {"all", "0", train::FamilySet::kAll, 0.0, ""},
      {"every", "", std::nullopt, std::nullopt, "{\"ERROR\":\"TARN families must be spec or all, not \\\"every\\\"\"}"},
      {"", "-1", std::nullopt, std::nullopt,
       "{\"ERROR\":\"TARN maxseconds must be a number of seconds from 0 to 31536000, not \\\"-1\\\"\"}"},
  };
  for (const Case& c : cases) {
    MoraytrainingRequest r = Request("ignored-topic", "result_families");
    r.Topicid = 7;
    r.Trainingdatafilepath = DocumentFile(moraytest::LinearDocument(6));
    r.Families = c.families;
    r.Maxseconds = c.maxseconds;
    moraytest::Stubs stubs;
    std::string out;
    const std::string answer = Run(r, &out, stubs.orchestrators());
    const auto requests = stubs.regression->requests();
    // A refused value must come back with the exact text and must not reach the orchestrator, even
    // though the document file is there and readable.
    if (!c.trained) {
      EXPECT_EQ(answer, c.refusal) << answer;
      EXPECT_TRUE(requests.empty());
      continue;
    }
    ASSERT_EQ(requests.size(), 1u) << c.families << out;
    EXPECT_EQ(requests.front().families, *c.trained) << c.families;
    // Compares two optionals, so a missing budget equals only a missing one. The value 2.5 has an
    // exact binary form, so no tolerance is needed.
    EXPECT_EQ(requests.front().maxseconds, c.budget) << c.maxseconds;
  }
}

}  // namespace
