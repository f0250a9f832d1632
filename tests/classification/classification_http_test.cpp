// Classification end to end through the real binary: train a two-class CSV
// with /training?classify=1, then ask /vantapredict for a probability.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "support/family_fixture.h"
#include "support/folder_snapshot.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::TarnOptions;
using testsupport::TarnServer;

TEST(ClassificationHttpTest, TrainsAClassifierAndAnswersProbabilities) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "models");
  testsupport::WriteText(dir.File("cls.csv"), familytest::CsvText(familytest::TwoColumnData(24, 1)));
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

// Each family in turn made the winner (a folder where the other family's model
// file belongs makes that one fail) and asked like a logistic model: it answers
// probabilities, not the regression document, and they must tell the sides of
// the separable fixture apart, not merely be probabilities (a constant 0.5 is
// one): rows well inside class 1 get a clearly higher p1 than rows well
// inside class 0.
TEST(ClassificationHttpTest, EachWinnerAnswersProbabilitiesThatSeparateTheClasses) {
  struct Case {
    const char* family;
    const char* base;
    const char* blocked;  // model file of the family made to fail
    const char* winner;
  };
  const Case cases[] = {
      {"logistic", "lgt", "lgt_jsonnn", "lgt_jsonlgt"},
      {"network", "net", "net_jsonlgt", "net_jsonnn"},
  };
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "models");
  for (const Case& c : cases) {
    testsupport::WriteText(dir.File(c.base + std::string(".csv")),
                           familytest::CsvText(familytest::TwoColumnData(24, 2)));
    // Neither family can write its model file over a folder.
    std::filesystem::create_directories(dir.path() / "models" / c.blocked);
  }
  auto started =
      TarnServer::Start(dir.path(), TarnOptions().Env("MORAYDEBUG=1\nMODELPASSPHRASE=test-pass-phrase\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const std::string key = c.base + std::string("_json");
    const Reply trained = tarn.Get("/training?csvfile=" + dir.File(c.base + std::string(".csv")) +
                                   "&depvar=label&modelruns=1&classify=1");
    ASSERT_EQ(trained.status, 200) << trained.error;
    const size_t echoEnd = trained.body.find('\n');
    ASSERT_NE(echoEnd, std::string::npos) << trained.body;
    const auto record = nlohmann::json::parse(trained.body.substr(echoEnd + 1), nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << trained.body << tarn.Stdout();
    ASSERT_EQ(record["Algo"], c.winner);

    const auto p1 = [&](const std::string& input) {
      const Reply predicted = tarn.Get("/vantapredict?algokey=" + key + "&islogistic=1&inputdata=" + input);
      EXPECT_EQ(predicted.status, 200);
      const auto answer = nlohmann::json::parse(predicted.body, nullptr, false);
      EXPECT_TRUE(answer.is_object()) << predicted.body << tarn.Stdout();
      if (!answer.is_object()) return std::nan("");
      EXPECT_EQ(answer["Algo"], c.winner);
      EXPECT_FALSE(answer.contains("YMean"));
      const double one = answer["Probability1"], zero = answer["Probability0"];
      EXPECT_GE(one, 0);
      EXPECT_LE(one, 1);
      EXPECT_NEAR(one + zero, 1, 1e-12);
      EXPECT_EQ(answer["Vantaprediction"], answer["Probability1"]);
      return one;
    };
    // Rows far from the boundary a == b on either side, in raw units.
    const double lowestOne = std::min({p1("8,2"), p1("9,1.5"), p1("6,1")});
    const double highestZero = std::max({p1("2,8"), p1("1.5,9"), p1("1,6")});
    EXPECT_GT(lowestOne, 0.5);
    EXPECT_LT(highestZero, 0.5);
    EXPECT_GT(lowestOne - highestZero, 0.2) << lowestOne << " vs " << highestZero;

    // Asked as a regression model it still needs target statistics, which a
    // classifier does not have: an empty answer.
    const Reply asRegression = tarn.Get("/vantapredict?algokey=" + key + "&islogistic=0&inputdata=8,2");
    ASSERT_EQ(asRegression.status, 200);
    EXPECT_EQ(asRegression.body, "");
  }
}

// A network that wins is recorded with the share of the test rows it
// classifies right, rows of class 0 included: the record's accuracy is what
// its test predictions, read at 0.5, show. The labels are noisy, so no model
// classifies every row right, and most rows are of class 0.
TEST(ClassificationHttpTest, NetworkAccuracyIsTheShareOfTestRowsClassifiedRight) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "models");
  familytest::Data data = familytest::TwoColumnData(80, 21);
  for (size_t r = 0; r < data.y.size(); ++r) {
    if (r % 3 == 0) data.y[r] = 0;      // two rows of class 0 for each of class 1
    if (r % 7 == 0) data.y[r] = 1 - data.y[r];  // and some labels no model can learn
  }
  testsupport::WriteText(dir.File("noisy.csv"), familytest::CsvText(data));
  // The logistic family cannot write its model over a folder: the network wins.
  std::filesystem::create_directories(dir.path() / "models" / "noisy_jsonlgt");
  auto started = TarnServer::Start(
      dir.path(), TarnOptions().Env("MORAYDEBUG=1\nMODELPASSPHRASE=test-pass-phrase\nTARN_TEST_SEED=5\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;

  const Reply trained =
      tarn.Get("/training?csvfile=" + dir.File("noisy.csv") + "&depvar=label&modelruns=2&classify=1");
  ASSERT_EQ(trained.status, 200) << trained.error;
  const auto record = nlohmann::json::parse(trained.body.substr(trained.body.find('\n') + 1), nullptr, false);
  ASSERT_FALSE(record.is_discarded()) << trained.body << tarn.Stdout();
  ASSERT_EQ(record["Algo"], "noisy_jsonnn") << tarn.Stdout();

  // The service names the file from its working folder.
  const std::string results = (dir.path() / record["TestResultsFile"].get<std::string>()).string();
  const std::vector<std::string> lines = testsupport::SplitLines(testsupport::ReadText(results));
  ASSERT_GT(lines.size(), 2u);
  int right = 0, rows = 0, zeros = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t last = line.rfind(',');
    const size_t before = line.rfind(',', last - 1);
    const double actual = std::stod(line.substr(before + 1, last - before - 1));
    const double predicted = std::stod(line.substr(last + 1));
    right += (predicted >= 0.5 ? 1 : 0) == static_cast<int>(actual) ? 1 : 0;
    zeros += actual == 0 ? 1 : 0;
    ++rows;
  }
  ASSERT_GT(zeros, 0);
  const double share = static_cast<double>(right) / rows;
  EXPECT_LT(share, 1.0);
  EXPECT_NEAR(record["Forecastaccuracy"].get<double>(), share, 5e-4) << testsupport::ReadText(results);
}

// A two-class training of a column that holds anything but the labels 0 and
// 1, in its training or its test rows, answers an error and leaves the key's
// model, record and files as the training before left them.
TEST(ClassificationHttpTest, LabelsOtherThanZeroAndOneAreRefusedAndChangeNothing) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "models");
  auto started =
      TarnServer::Start(dir.path(), TarnOptions().Env("MORAYDEBUG=1\nMODELPASSPHRASE=test-pass-phrase\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;
  const std::string csv = dir.File("cls.csv");
  testsupport::WriteText(csv, familytest::CsvText(familytest::TwoColumnData(24, 1)));
  ASSERT_EQ(tarn.Get("/training?csvfile=" + csv + "&depvar=label&modelruns=1&classify=1").status, 200);
  const Reply before = tarn.Get("/algoinfo?algokey=cls_json");
  ASSERT_NE(before.body.find("cls_json"), std::string::npos) << before.body;

  struct Case {
    const char* name;
    std::function<double(size_t row, double label)> label;
    const char* shown;
  } cases[] = {
      {"labels 1 and 2", [](size_t, double label) { return label + 1; }, "which holds 2"},
      {"a continuous target", [](size_t row, double) { return 15 + 0.5 * static_cast<double>(row); }, "which holds 15"},
      {"one test row of -1", [](size_t row, double label) { return row == 23 ? -1 : label; }, "which holds -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    familytest::Data data = familytest::TwoColumnData(24, 1);
    for (size_t r = 0; r < data.y.size(); ++r) data.y[r] = c.label(r, data.y[r]);
    std::string text = familytest::CsvText(data);
    // CsvText writes whole labels; the continuous case needs its fractions.
    if (std::string(c.name) == "a continuous target") {
      text = "Date,a,b,label\n";
      for (size_t r = 0; r < data.x.size(); ++r) {
        text += "d" + std::to_string(r) + "," + std::to_string(data.x[r][0]) + "," + std::to_string(data.x[r][1]) +
                "," + std::to_string(data.y[r]) + "\n";
      }
    }
    testsupport::WriteText(csv, text);
    const auto files = testsupport::FolderSnapshot(dir.path() / "models");
    const Reply refused = tarn.Get("/training?csvfile=" + csv + "&depvar=label&modelruns=1&classify=1");
    ASSERT_EQ(refused.status, 200);
    EXPECT_THAT(refused.body, ::testing::HasSubstr("{Error: a two-class training needs the labels 0 and 1 in column label"));
    EXPECT_THAT(refused.body, ::testing::HasSubstr(c.shown));
    EXPECT_EQ(testsupport::FolderSnapshot(dir.path() / "models"), files);
    EXPECT_EQ(tarn.Get("/algoinfo?algokey=cls_json").body, before.body);
  }
}

// The predictions file of a two-class training lists the test rows as the
// file holds them, not as the classifiers' scaling left them.
TEST(ClassificationHttpTest, PredictionsFileShowsTheFileValues) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "models");
  const familytest::Data data = familytest::TwoColumnData(24, 3);
  testsupport::WriteText(dir.File("cls.csv"), familytest::CsvText(data));
  auto started =
      TarnServer::Start(dir.path(), TarnOptions().Env("MORAYDEBUG=1\nMODELPASSPHRASE=test-pass-phrase\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  const Reply trained = (*started)->Get("/training?csvfile=" + dir.File("cls.csv") + "&depvar=label&modelruns=1&classify=1");
  const auto record = nlohmann::json::parse(trained.body.substr(trained.body.find('\n') + 1), nullptr, false);
  ASSERT_FALSE(record.is_discarded()) << trained.body;
  const std::vector<std::string> lines = testsupport::SplitLines(
      testsupport::ReadText((dir.path() / record["TestResultsFile"].get<std::string>()).string()));
  ASSERT_EQ(lines.size(), 1u + 6u);  // the header and the last quarter of 24 rows
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<double>& row = data.x[18 + i - 1];
    const std::string line = lines[i];
    const size_t a = line.find(',') + 1, b = line.find(',', a) + 1;
    EXPECT_NEAR(std::stod(line.substr(a)), row[0], 1e-5) << line;
    EXPECT_NEAR(std::stod(line.substr(b)), row[1], 1e-5) << line;
  }
}

}  // namespace
