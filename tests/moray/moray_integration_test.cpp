// /moraytraining through the real binary: a MORAY document produced to a
// topic of the mock Kafka broker is trained and the model description lands
// on the output topic, while the HTTP answer also tells where it landed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "moray_test_util.h"
#include "support/kafka_mock_broker.h"
#include "support/project_tools.h"
#include "support/tarn_server.h"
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
    broker_ = testsupport::MockKafkaBroker::Start(KAFKA_MOCK_BROKER, {"train:3", "trainlabels:3", "result:3"}, &error);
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
  EXPECT_TRUE(fs::is_empty(dir_.File("models")));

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

}  // namespace
