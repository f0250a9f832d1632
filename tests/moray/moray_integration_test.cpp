// /moraytraining through the real binary: a MORAY document produced to a
// topic of the mock Kafka broker is trained and the model description lands
// on the output topic, while the HTTP answer also tells where it landed.
#include <gtest/gtest.h>

#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "moray_test_util.h"
#include "support/kafka_mock_broker.h"
#include "support/project_tools.h"
#include "support/tarn_server.h"
#include "support/task_limit.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Reply;
using testsupport::TarnServer;

constexpr char kEnv[] = "MODELPASSPHRASE=moray-integration-passphrase\nMORAYDEBUG=1\n";

std::optional<std::string> RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class MorayIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    broker_ = testsupport::MockKafkaBroker::Start(KAFKA_MOCK_BROKER, {"train:3", "trainlabels:3", "result:3", "wide:40"}, &error);
    ASSERT_TRUE(broker_) << error;
    fs::create_directories(dir_.path() / "models");
    testsupport::WriteText(dir_.File("moray/moray.env"),
                           "ONPREM=1\nKAFKA_CONNECT_BOOTSTRAP_SERVERS=" + broker_->bootstrap() + "\n");
    auto started = TarnServer::Start(dir_.path(), testsupport::TarnOptions().Env(kEnv));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(*started);
  }

  std::string Query(const std::vector<std::pair<std::string, std::string>>& params) {
    std::string query = "/moraytraining?";
    for (size_t i = 0; i < params.size(); ++i) {
      if (i) query += '&';
      query += params[i].first + "=" + UrlEncode(params[i].second);
    }
    return query;
  }

  std::vector<std::pair<std::string, std::string>> Complete() {
    return {{"consumefrom", "train"},  {"produceto", "result"},   {"consumerid", "c1"},
            {"producerid", "p1"},      {"companyname", "acme"},   {"morayconfigfile", dir_.File("moray/moray.env")},
            {"modelruns", "1"},        {"partition", "0"}};
  }

  // Complete() reading partitions 0 .. numpartition - 1 of topic.
  std::vector<std::pair<std::string, std::string>> AllPartitions(const std::string& topic,
                                                                 const std::string& numpartition) {
    auto params = Complete();
    params[0].second = topic;
    params.back().second = "-1";
    params.push_back({"numpartition", numpartition});
    return params;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::MockKafkaBroker> broker_;
  std::unique_ptr<TarnServer> tarn_;
};

TEST_F(MorayIntegration, RequestChecks) {
  // A missing required parameter.
  auto params = Complete();
  params.erase(params.begin() + 3);  // producerid
  Reply reply = tarn_->Get(Query(params));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"ERROR\":\"TARN must specify produceto,morayconfigfile,companyname,consumerid,producerid.\"}");

  // A consumer id that would leave the models folder.
  params = Complete();
  params[2].second = "../../outside";
  reply = tarn_->Get(Query(params));
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(moraytest::Contains(reply.body, "\"ERROR\":\"TARN consumerid must be a plain name")) << reply.body;
  EXPECT_FALSE(fs::exists(dir_.File("tarndata")));
  // The models folder holds only the empty deploy folder made at start-up.
  EXPECT_TRUE(fs::is_empty(dir_.File("models/deploy")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.File("models")), fs::directory_iterator()), 1);

  // An integer parameter that is no integer is a malformed request.
  params = Complete();
  params.push_back({"numpartition", "three"});
  reply = tarn_->Get(Query(params));
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);
}

// A document that kcat (an outside client) wrote to one partition of a
// 3-partition topic is trained by regression or, with islogistic, by
// classification; the result lands on the output topic without "Partition"
// and "Offset", while the HTTP answer ends with them.
TEST_F(MorayIntegration, TrainsFromATopicAndProducesTheResult) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  struct Case {
    std::string topic;
    int produce_partition;
    std::string read_partition;  // "-1": all three partitions
    std::string islogistic;
    std::string consumerid;
    std::string document;
    std::vector<std::string> winners;  // possible "Algo" suffixes
  };
  const Case cases[] = {
      {"train", 0, "0", "0", "reg", moraytest::LinearDocument(12), {"lgr", "lrg", "gp", "gb", "rdg"}},
      {"trainlabels", 1, "-1", "1", "cls", moraytest::LabelDocument(16), {"lgt", "nn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.consumerid);
    const std::string docfile = dir_.File(c.consumerid + ".json");
    testsupport::WriteText(docfile, c.document);
    ASSERT_TRUE(RunCommand("kcat -b '" + broker_->bootstrap() + "' -P -t " + c.topic + " -p " +
                           std::to_string(c.produce_partition) + " '" + docfile + "' 2>&1"))
        << "kcat could not produce";

    auto params = Complete();
    params[0].second = c.topic;
    params[2].second = c.consumerid;
    params.back().second = c.read_partition;
    params.push_back({"islogistic", c.islogistic});
    Reply reply = tarn_->Get(Query(params));
    ASSERT_EQ(reply.status, 200);
    ASSERT_FALSE(reply.body.empty()) << tarn_->Stdout();
    nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << reply.body;
    EXPECT_EQ(answer["Algokey"], c.consumerid + "_json");
    const std::string algo = answer["Algo"].get<std::string>();
    const std::string suffix = algo.substr(std::min(algo.size(), (c.consumerid + "_json").size()));
    EXPECT_NE(std::find(c.winners.begin(), c.winners.end(), suffix), c.winners.end()) << algo;
    EXPECT_EQ(answer["Islogistic"], std::stoi(c.islogistic));
    EXPECT_EQ(answer["ConsumingFrom"], c.topic);
    EXPECT_EQ(answer["TARNHOST"], tarn_->host() + ":" + std::to_string(tarn_->port()));
    EXPECT_EQ(answer["TrainingData_Partition"], std::stoi(c.read_partition));
    ASSERT_TRUE(answer["Partition"].is_number_integer());
    ASSERT_TRUE(answer["Offset"].is_number_integer());

    // The produced message is the answer without "Partition" and "Offset".
    const std::string landing = ",\"Partition\":" + std::to_string(answer["Partition"].get<int>()) +
                                ",\"Offset\":" + std::to_string(answer["Offset"].get<int>()) + "}";
    ASSERT_GT(reply.body.size(), landing.size());
    ASSERT_EQ(reply.body.substr(reply.body.size() - landing.size()), landing);
    const std::string produced = reply.body.substr(0, reply.body.size() - landing.size()) + "}";
    auto read = RunCommand("kcat -b '" + broker_->bootstrap() + "' -C -t result -p " +
                           std::to_string(answer["Partition"].get<int>()) + " -o " +
                           std::to_string(answer["Offset"].get<int>()) + " -c 1 -e -q 2>/dev/null");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, produced + "\n");
    EXPECT_TRUE(fs::exists(dir_.File("models/" + c.consumerid + ".csv")));
    EXPECT_TRUE(fs::exists(dir_.File("models/" + c.consumerid + "_json_.info")));
  }
  EXPECT_TRUE(moraytest::Contains(testsupport::ReadText(dir_.File("tarnlogs/tarnlogs.txt")),
                                  "INFO [MORAY initiated training]"));
}

// One reader thread per partition: the count is bounded by the topic's
// partitions and by a fixed maximum before any reader starts.
TEST_F(MorayIntegration, TooManyPartitionsAnswerAClearError) {
  struct Case {
    std::string topic;
    std::string numpartition;
    std::string answer;
  };
  const Case cases[] = {
      {"train", "4", "{\"ERROR\":\"TARN numpartition=4 is more than the partition count 3 of topic:train\"}"},
      {"wide", "257",
       "{\"ERROR\":\"TARN numpartition=257 is more than the 256 partitions TARN reads at once\"}"},
      // Above INT_MAX: neither wrapped nor turned into a list first.
      {"train", "4294967299",
       "{\"ERROR\":\"TARN numpartition=4294967299 is more than the 256 partitions TARN reads at once\"}"},
      // Exactly the topic's partitions pass the check; the empty topic then has no data.
      {"result", "3",
       "{\"ERROR\":\"Could not retrieve data from Kafka - may want to increase your delay parameter or check "
       "if "
       "Kafka running\"}"},
  };
  for (const Case& c : cases) {
    Reply reply = tarn_->Get(Query(AllPartitions(c.topic, c.numpartition)));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.answer) << c.topic << " " << c.numpartition << "\n" << tarn_->Stdout();
  }
  EXPECT_TRUE(moraytest::Contains(
      tarn_->Stdout(),
      "ERROR [moraytraining numpartition=4 is more than the partition count 3 of topic:train]"));
}

// Reader threads that cannot all be started (a per-user task limit) end the
// request with a JSON error; the readers already running are waited for and
// the service answers the next request.
TEST_F(MorayIntegration, ReadersThatCannotStartEndTheRequestNotTheService) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run tarn as the user nobody under a task limit";
  testsupport::TempDir folder;
  fs::permissions(folder.path(), fs::perms::all);
  testsupport::WriteText(folder.File("moray/moray.env"),
                         "ONPREM=1\nKAFKA_CONNECT_BOOTSTRAP_SERVERS=" + broker_->bootstrap() + "\n");
  auto started = TarnServer::Start(folder.path(), testsupport::TarnOptions().Env(kEnv).AsNobody());
  ASSERT_TRUE(started.ok()) << started.message();
  std::unique_ptr<TarnServer> limited = std::move(*started);

  // Room for the request and a few readers with their Kafka clients, not for 40.
  ASSERT_TRUE(testsupport::LimitTasksOfNobodyProcess(limited->pid(), static_cast<rlim_t>(testsupport::TasksOfUser(testsupport::kNobody) + 12)));

  auto params = AllPartitions("wide", "40");
  params[5].second = folder.File("moray/moray.env");  // morayconfigfile
  Reply reply = limited->Get(Query(params));
  EXPECT_EQ(reply.status, 200) << reply.error;
  EXPECT_EQ(reply.body.rfind("{\"ERROR\":\"TARN cannot start the partition readers: ", 0), 0)
      << reply.body << "\n"
      << limited->Stdout() << limited->Stderr();
  EXPECT_EQ(limited->Get("/areyoubusy").status, 200);
  EXPECT_TRUE(
      moraytest::Contains(limited->Stdout(), "ERROR [moraytraining cannot start the partition readers: "));
}

// File mode reads the document file as `jq -Rs .` writes it (a line end after
// the closing quote, one inside the literal); a file that is no quoted literal
// is named in the answer.
TEST_F(MorayIntegration, FileModeReadsTheQuotedLiteralOrNamesTheFile) {
  const std::string jq_file = dir_.File("jq_doc.txt"), raw_file = dir_.File("raw_doc.json");
  const std::string document = moraytest::LinearDocument(12);
  testsupport::WriteText(jq_file, core::json::Quote(document + "\n") + "\n");
  testsupport::WriteText(raw_file, document + "\n");
  struct Case {
    std::string file;
    bool trains;
  };
  for (const Case& c : {Case{jq_file, true}, Case{raw_file, false}}) {
    auto params = Complete();
    params[2].second = "filemode";
    params.push_back({"topicid", "7"});
    params.push_back({"trainingdatafilepath", c.file});
    Reply reply = tarn_->Get(Query(params));
    EXPECT_EQ(reply.status, 200);
    if (c.trains) {
      nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
      ASSERT_TRUE(answer.is_object()) << reply.body << "\n" << tarn_->Stdout();
      EXPECT_EQ(answer["Algokey"], "filemode_topicid7_json");
      EXPECT_EQ(answer["ConsumingFrom"], c.file);
    } else {
      EXPECT_EQ(reply.body, "{\"ERROR\":\"TARN cannot read the datafile " + c.file +
                                ": the file does not hold one quoted string literal\"}");
    }
  }
}

// A document nested 100 000 deep, read from a topic, is answered as one that
// does not parse; the service lives on.
TEST_F(MorayIntegration, DeeplyNestedStreamDocumentIsRefused) {
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  constexpr int kDeep = 100000;
  const std::string docfile = dir_.File("deep.json");
  testsupport::WriteText(docfile, "{\"RowsAlignedData\":" + std::string(kDeep, '[') + std::string(kDeep, ']') + "}");
  ASSERT_TRUE(RunCommand("kcat -b '" + broker_->bootstrap() + "' -P -t train -p 2 '" + docfile + "' 2>&1"))
      << "kcat could not produce";
  auto params = Complete();
  params[2].second = "deep";
  params.back().second = "2";
  Reply reply = tarn_->Get(Query(params));
  EXPECT_EQ(reply.status, 200) << reply.error;
  EXPECT_EQ(reply.body, "{\"ERROR\":\"TARN cannot parse the json in topic:train\"}");
  EXPECT_EQ(tarn_->Get("/areyoubusy").status, 200);
}

// A stream training whose result cannot be produced answers so and leaves
// its key unregistered; one whose result lands registers it.
TEST_F(MorayIntegration, KeyIsRegisteredOnlyWithAProducedResult) {
  const std::string docfile = dir_.File("doc.txt");
  testsupport::WriteText(docfile, core::json::Quote(moraytest::LinearDocument(12)) + "\n");
  auto params = Complete();
  params[2].second = "unsent";
  params.push_back({"topicid", "7"});
  params.push_back({"trainingdatafilepath", docfile});
  auto dead = params;
  dead.push_back({"brokerhost", "127.0.0.1"});
  dead.push_back({"brokerport", std::to_string(testsupport::FreeLoopbackPort())});
  Reply reply = tarn_->Get(Query(dead));
  EXPECT_EQ(reply.status, 200) << reply.error;
  EXPECT_EQ(reply.body, "{\"ERROR\":\"Cannot write to Kafka\"}") << tarn_->Stdout();
  EXPECT_EQ(tarn_->Get("/getalgokeys").body.find("unsent_topicid7_json"), std::string::npos);

  params[2].second = "sent";
  reply = tarn_->Get(Query(params));
  ASSERT_EQ(reply.status, 200) << reply.error;
  nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << reply.body;
  ASSERT_EQ(answer["Algokey"], "sent_topicid7_json");
  EXPECT_NE(tarn_->Get("/getalgokeys").body.find("\"sent_topicid7_json\""), std::string::npos);
}

}  // namespace
