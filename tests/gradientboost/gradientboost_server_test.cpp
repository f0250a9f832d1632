// Gradient boosting inside a regression training of the running service, and
// a boosting model answering /vantapredict.
#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "families/symreg/symreg.h"
#include "support/predict_text.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::TarnServer;

// Given to the server and also to the prediction made inside the test, since both must open the
// same stored model.
constexpr char kPassphrase[] = "boosting-endpoint-passphrase";

struct Row {
  double x0, x1, x2, y;
};

// y = x0 * x1 + 2 x2 + 5.
std::vector<Row> FormulaRows(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i) {
    // The periods 9, 4 and 13 share no factor, so a combination of inputs returns only after 468
    // rows and the 40 rows used here are all different.
    const double x0 = 0.5 * (i % 9) - 1;
    const double x1 = i % 4;
    const double x2 = 0.25 * (i % 13) + 1;
    rows.push_back({x0, x1, x2, x0 * x1 + 2 * x2 + 5});
  }
  return rows;
}

std::string Csv(const std::vector<Row>& rows) {
  std::string csv = "Date,x0,x1,x2,Y\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    // The inputs are small multiples of a quarter, which %g prints exactly. The targets get 17
    // digits so that reading them back restores the same double.
    csv += fmt::sprintf("d%d,%g,%g,%g,%.17g\n", i, rows[i].x0, rows[i].x1, rows[i].x2, rows[i].y);
  }
  return csv;
}

class GradientBoostServer : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(dir_.File("models")); }

  testsupport::TempDir dir_;
};

TEST_F(GradientBoostServer, BoostingTrainsInTheContestAndABoostingWinnerPredicts) {
  const std::vector<Row> rows = FormulaRows(40);
  testsupport::WriteText(dir_.File("formula.csv"), Csv(rows));
  auto started = TarnServer::Start(
      dir_.path(), testsupport::TarnOptions().Env(std::string("MODELPASSPHRASE=") + kPassphrase + "\nMORAYDEBUG=1\n"));
  ASSERT_TRUE(started.ok()) << started.message();
  std::unique_ptr<TarnServer> tarn = std::move(*started);

  const Reply trained = tarn->Get("/training?csvfile=formula.csv&depvar=Y&modelruns=1");
  ASSERT_EQ(trained.status, 200);
  // The reply carries text up to the first line end and the JSON record after it. Parsing is told
  // not to throw, so malformed text gives a value that is no object and fails the check below with
  // the body shown.
  const size_t newline = trained.body.find('\n');
  ASSERT_NE(newline, std::string::npos) << trained.body;
  nlohmann::json record = nlohmann::json::parse(trained.body.substr(newline + 1), nullptr, false);
  ASSERT_TRUE(record.is_object()) << trained.body;

  // Boosting took part: its accuracy line, its model and its parameter file.
  const std::string out = tarn->Stdout();
  EXPECT_NE(out.find("INFO [Rungb MAPE - "), std::string::npos);
  // The substr in the message would throw if the text were absent, but gtest evaluates the message
  // only when the check fails, and then the position is valid.
  EXPECT_EQ(out.find("Runallxp Skipping XGB"), std::string::npos) << out.substr(out.find("Runallxp Skipping XGB"));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("models/formula_jsongb")));
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(testsupport::ReadText(dir_.File("models/formula_jsongb_.param")).rfind("mape,", 0), 0u);

  // Make boosting the winner of the record when another family won.
  if (record["Algo"] != "formula_jsongb") {
    // Which family wins is not fixed. The request below names formula_json, so the record stored
    // under that name has to point to the boosting model before the request is sent.
    record["Algo"] = "formula_jsongb";
    testsupport::WriteText(dir_.File("models/formula_json_.info"), record.dump(1));
  }

  // A training row whose boosting prediction lies within one spread of the
  // targets' mean passes the plausibility check unchanged.
  double mean = 0;
  for (const Row& r : rows) mean += r.y;
  mean /= static_cast<double>(rows.size());
  double spread = 0;
  for (const Row& r : rows) spread += (r.y - mean) * (r.y - mean);
  spread = std::sqrt(spread / static_cast<double>(rows.size()));
  const std::string models = dir_.File("models");
  for (const Row& r : rows) {
    const std::string input = fmt::sprintf("%g,%g,%g", r.x0, r.x1, r.x2);
    const algoutils::PredictionResult expected =
        familytest::PredictText(symreg::Open, "formula_jsongb", input, 0, models, kPassphrase);
    ASSERT_TRUE(expected.error.ok()) << expected.error.message();
    // Half a spread is stricter than the one spread named above and leaves a margin to the limit
    // of the plausibility check.
    if (std::fabs(expected.prediction - mean) > 0.5 * spread) continue;

    // The request sends the same input text that gave the expected value, so both predictions
    // start from identical numbers.
    const Reply predicted = tarn->Get("/vantapredict?algokey=formula_json&inputdata=" + input + "&islogistic=0");
    const nlohmann::json answer = nlohmann::json::parse(predicted.body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << predicted.body;
    EXPECT_EQ(answer["Inputdata"], input);
    EXPECT_EQ(answer["Algo"], "formula_jsongb");
    // The answer carries the prediction rounded to three decimals.
    EXPECT_NEAR(answer["Vantaprediction"].get<double>(), expected.prediction, 0.0005 + 1e-12);
    // One suitable row is enough. Leaving the loop without finding one is a failure, so the test
    // cannot pass without having asked the service.
    return;
  }
  FAIL() << "no training row is predicted near the targets' mean";
}

}  // namespace
