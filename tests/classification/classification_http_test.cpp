// Classification end to end through the real binary: train a two-class CSV
// with /training?classify=1, then ask /vantapredict for a probability.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "classification/classification_fixture.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::TarnOptions;
using testsupport::TarnServer;

TEST(ClassificationHttpTest, TrainsAClassifierAndAnswersProbabilities) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "models");
  testsupport::WriteText(dir.File("cls.csv"), classtest::CsvText(classtest::TwoColumnData(24, 1)));
  auto started =
      TarnServer::Start(dir.path(), TarnOptions().Env("MORAYDEBUG=1\nMODELPASSPHRASE=test-pass-phrase\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;

  const Reply trained =
      tarn.Get("/training?csvfile=" + dir.File("cls.csv") + "&depvar=label&modelruns=1&classify=1");
  ASSERT_EQ(trained.status, 200) << trained.error;
  const size_t echoEnd = trained.body.find('\n');
  ASSERT_NE(echoEnd, std::string::npos) << trained.body;
  const auto echo = nlohmann::json::parse(trained.body.substr(0, echoEnd));
  EXPECT_EQ(echo["Classify"], 1);
  const auto record = nlohmann::json::parse(trained.body.substr(echoEnd + 1), nullptr, false);
  ASSERT_FALSE(record.is_discarded()) << trained.body << tarn.Stdout();
  EXPECT_EQ(record["Algokey"], "cls_json");
  const std::string algo = record["Algo"];
  EXPECT_THAT(algo, ::testing::AnyOf("cls_jsonlgt", "cls_jsonnn"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "models" / algo));

  for (const char* input : {"8,2", "2,8"}) {
    const Reply predicted =
        tarn.Get(std::string("/vantapredict?algokey=cls_json&islogistic=1&inputdata=") + input);
    ASSERT_EQ(predicted.status, 200);
    const auto answer = nlohmann::json::parse(predicted.body, nullptr, false);
    ASSERT_FALSE(answer.is_discarded()) << predicted.body << tarn.Stdout();
    const double p1 = answer["Probability1"], p0 = answer["Probability0"];
    EXPECT_GE(p1, 0);
    EXPECT_LE(p1, 1);
    EXPECT_NEAR(p1 + p0, 1, 1e-12);
    EXPECT_EQ(answer["Vantaprediction"], answer["Probability1"]);
    EXPECT_EQ(answer["Algo"], algo);
  }
}

// A classifier won by the network is asked for like a logistic one and
// answers probabilities, not the regression document.
TEST(ClassificationHttpTest, NetworkWinnerAnswersProbabilities) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "models");
  testsupport::WriteText(dir.File("net.csv"), classtest::CsvText(classtest::TwoColumnData(24, 2)));
  // A parameter file the logistic family cannot use makes it fail, so the network wins.
  testsupport::WriteText(dir.File("models/net_jsonlgt_.param"), "mape,0.900\n0.5,0.1");
  auto started =
      TarnServer::Start(dir.path(), TarnOptions().Env("MORAYDEBUG=1\nMODELPASSPHRASE=test-pass-phrase\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;

  const Reply trained =
      tarn.Get("/training?csvfile=" + dir.File("net.csv") + "&depvar=label&modelruns=1&classify=1");
  ASSERT_EQ(trained.status, 200) << trained.error;
  const size_t echoEnd = trained.body.find('\n');
  ASSERT_NE(echoEnd, std::string::npos) << trained.body;
  const auto record = nlohmann::json::parse(trained.body.substr(echoEnd + 1), nullptr, false);
  ASSERT_FALSE(record.is_discarded()) << trained.body << tarn.Stdout();
  ASSERT_EQ(record["Algo"], "net_jsonnn");

  const Reply predicted = tarn.Get("/vantapredict?algokey=net_json&islogistic=1&inputdata=8,2");
  ASSERT_EQ(predicted.status, 200);
  const auto answer = nlohmann::json::parse(predicted.body, nullptr, false);
  ASSERT_FALSE(answer.is_discarded()) << predicted.body << tarn.Stdout();
  const double p1 = answer["Probability1"], p0 = answer["Probability0"];
  EXPECT_GE(p1, 0);
  EXPECT_LE(p1, 1);
  EXPECT_NEAR(p1 + p0, 1, 1e-12);
  EXPECT_EQ(answer["Vantaprediction"], answer["Probability1"]);
  EXPECT_EQ(answer["Algo"], "net_jsonnn");
  EXPECT_FALSE(answer.contains("YMean"));

  // Asked as a regression model it still needs target statistics, which a
  // classifier does not have: an empty answer.
  const Reply asRegression = tarn.Get("/vantapredict?algokey=net_json&islogistic=0&inputdata=8,2");
  ASSERT_EQ(asRegression.status, 200);
  EXPECT_EQ(asRegression.body, "");
}

}  // namespace
