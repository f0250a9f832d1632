// The extended competition end to end through the real binary: the boosted
// trees beside the standard families under families=all, the leaderboard,
// the standard competition left as it is, and the tree model's file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "modelfiles/sealed.h"
#include "support/family_fixture.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::Reply;
using testsupport::TarnOptions;
using testsupport::TarnServer;

constexpr char kPassphrase[] = "extended-pass-phrase";
constexpr char kEnv[] = "MORAYDEBUG=1\nMODELPASSPHRASE=extended-pass-phrase\n";

// y = 20 + 10 [a > 5] + 4 sin(b): a step and a wave, which trees follow and
// lines and small formulas do not.
std::string StepCsv(int rows, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> a(0, 10), b(0, 6);
  std::string text = "Date,a,b,y\n";
  for (int i = 0; i < rows; ++i) {
    const double ai = a(rng), bi = b(rng);
    text += "d" + std::to_string(i) + "," + std::to_string(ai) + "," + std::to_string(bi) + "," +
            std::to_string(20 + (ai > 5 ? 10 : 0) + 4 * std::sin(bi)) + "\n";
  }
  return text;
}

// Label 1 inside the ring 3 < |(a, b)| < 6.
std::string RingCsv(int rows, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> v(-8, 8);
  std::string text = "Date,a,b,label\n";
  for (int i = 0; i < rows; ++i) {
    const double a = v(rng), b = v(rng), r = std::hypot(a, b);
    text += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
            (r > 3 && r < 6 ? "1" : "0") + "\n";
  }
  return text;
}

// Label 1 when a + b > 11 for a and b in 1..10: a line in the rows as they
// are, which rows scaled to unit length (their direction alone) do not show.
std::string SumCsv(int rows, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> v(1, 10);
  std::string text = "Date,a,b,label\n";
  for (int i = 0; i < rows; ++i) {
    const double a = v(rng), b = v(rng);
    text += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
            (a + b > 11 ? "1" : "0") + "\n";
  }
  return text;
}

class ExtendedHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "models");
    testsupport::WriteText(dir_.File("steps.csv"), StepCsv(160, 1));
    testsupport::WriteText(dir_.File("ring.csv"), RingCsv(240, 2));
  }
  void Start(const std::string& env = kEnv) {
    tarn_.reset();
    auto started = TarnServer::Start(dir_.path(), TarnOptions().Env(env));
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(started).value();
  }
  // The record a training answers after its echo line (discarded when none).
  json Train(const std::string& query) {
    const Reply reply = tarn_->Get("/training?" + query);
    EXPECT_EQ(reply.status, 200) << reply.error;
    const size_t echo_end = reply.body.find('\n');
    last_answer_ = echo_end == std::string::npos ? reply.body : reply.body.substr(echo_end + 1);
    return json::parse(last_answer_, nullptr, false);
  }
  json GetJson(const std::string& target) {
    const Reply reply = tarn_->Get(target);
    EXPECT_EQ(reply.status, 200) << reply.error;
    return json::parse(reply.body, nullptr, false);
  }
  double Predict(const std::string& key, const std::string& input, int islogistic) {
    const json answer = GetJson("/vantapredict?algokey=" + key + "&islogistic=" + std::to_string(islogistic) +
                                "&inputdata=" + input);
    EXPECT_TRUE(answer.is_object() && answer.contains("Vantaprediction")) << answer.dump() << tarn_->Stdout();
    return answer.is_object() ? answer.value("Vantaprediction", -1.0) : -1;
  }
  bool InModels(const std::string& name) const { return fs::exists(dir_.path() / "models" / name); }

  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
  std::string last_answer_;
};

TEST_F(ExtendedHttp, TheTreesWinANonlinearRegressionAndTheLeaderboardShowsEveryFamily) {
  Start();
  const json record = Train("csvfile=" + dir_.File("steps.csv") + "&depvar=y&modelruns=3&families=all");
  ASSERT_TRUE(record.is_object()) << last_answer_ << tarn_->Stdout();
  EXPECT_EQ(record["Algo"], "steps_jsonbtr");
  EXPECT_TRUE(InModels("steps_jsonbtr"));
  EXPECT_TRUE(InModels("steps_jsonbtr_.param"));

  const json board = GetJson("/leaderboard?algokey=steps_json");
  ASSERT_TRUE(board.is_object()) << tarn_->Stdout();
  EXPECT_EQ(board["Kind"], "regression");
  EXPECT_EQ(board["Winner"], "Boosted Trees");
  EXPECT_EQ(board["Created"], record["Created"]);
  EXPECT_EQ(board["TestRows"], 40);
  const json& rows = board["Standings"];
  ASSERT_EQ(rows.size(), 6u) << board.dump(1);
  EXPECT_EQ(rows[0]["Model"], "steps_jsonbtr");
  EXPECT_NEAR(rows[0]["Score"].get<double>(), record["Forecastaccuracy"].get<double>(), 0.0005);
  std::vector<std::string> families;
  for (size_t i = 0; i < rows.size(); ++i) {
    const json& row = rows[i];
    families.push_back(row["Family"]);
    ASSERT_TRUE(row["Score"].is_number()) << row.dump();
    if (i > 0) EXPECT_LE(row["Score"].get<double>(), rows[i - 1]["Score"].get<double>()) << board.dump(1);
    for (const char* member : {"R2", "RMSE", "MAE", "CountedShare", "TrainingSeconds"}) {
      EXPECT_TRUE(row[member].is_number()) << member << " " << row.dump();
    }
  }
  EXPECT_THAT(families, ::testing::UnorderedElementsAre("Boosted Trees", "Linear Gradient", "Linear Regression",
                                                         "Gradient Program", "Gradient Boosting", "Ridge Regression"));
  // The step is followed closely; the lines cannot follow it.
  EXPECT_GT(rows[0]["R2"].get<double>(), 0.9);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i]["R2"].get<double>(), 0.85) << rows[i].dump();
  // The winner predicts through the registry like any stored model: on
  // either side of the step at the crest of the wave.
  EXPECT_NEAR(Predict("steps_json", "8,1.5707963", 0), 34, 2);
  EXPECT_NEAR(Predict("steps_json", "2,1.5707963", 0), 24, 2);
}

TEST_F(ExtendedHttp, ATwoClassTrainingScoresEachFamilyAtItsBoundary) {
  Start();
  const json record =
      Train("csvfile=" + dir_.File("ring.csv") + "&depvar=label&modelruns=3&classify=1&families=all");
  ASSERT_TRUE(record.is_object()) << last_answer_ << tarn_->Stdout();
  const json board = GetJson("/leaderboard?algokey=ring_json");
  ASSERT_TRUE(board.is_object()) << tarn_->Stdout();
  EXPECT_EQ(board["Kind"], "two-class");
  const json& rows = board["Standings"];
  ASSERT_EQ(rows.size(), 3u) << board.dump(1);
  EXPECT_EQ(rows[0]["Model"], record["Algo"]);
  EXPECT_NEAR(rows[0]["Score"].get<double>(), record["Forecastaccuracy"].get<double>(), 0.0005);
  for (const json& row : rows) {
    ASSERT_TRUE(row["Score"].is_number()) << row.dump();
    const int tp = row["TruePositive"], tn = row["TrueNegative"], fp = row["FalsePositive"], fn = row["FalseNegative"];
    EXPECT_EQ(tp + tn + fp + fn, 60) << row.dump();
    EXPECT_DOUBLE_EQ(row["Score"].get<double>(), (tp + tn) / 60.0) << row.dump();
    const std::string model = row["Model"];
    if (model == "ring_jsonlgt") {
      // The logistic model is judged at the boundary its parameter file keeps.
      const std::string params = testsupport::ReadText(dir_.File("models/ring_jsonlgt_.param"));
      const std::string tuning = params.substr(params.rfind('\n') + 1);
      EXPECT_NEAR(row["DecisionBoundary"].get<double>(), std::stod(tuning.substr(tuning.rfind(',') + 1)), 1e-9)
          << params;
    } else {
      EXPECT_EQ(row["DecisionBoundary"], 0.5) << row.dump();
    }
  }
  // The logistic learner learns the file's own rows: its model takes rows as they are.
  auto logistic = modelfiles::DecryptFile(dir_.File("models/ring_jsonlgt"), kPassphrase);
  ASSERT_TRUE(logistic.ok());
  EXPECT_EQ(logistic->rfind("{\"unscaled\":[", 0), 0u) << *logistic;
  // The ring is no line: the trees classify it best.
  EXPECT_EQ(record["Algo"], "ring_jsonbtc");
  const double inside = Predict("ring_json", "4.5,0", 1), outside = Predict("ring_json", "0.5,0.5", 1);
  EXPECT_GT(inside, 0.5);
  EXPECT_LT(outside, 0.5);
}

// The logistic learner of the extended competition learns the file's rows as
// they are and fits to convergence: it finds the line a + b = 11.
TEST_F(ExtendedHttp, TheLogisticLearnerFindsALineInTheRowsAsTheyAre) {
  testsupport::WriteText(dir_.File("sum.csv"), SumCsv(240, 5));
  Start();
  ASSERT_TRUE(Train("csvfile=" + dir_.File("sum.csv") + "&depvar=label&modelruns=3&classify=1&families=all")
                  .is_object())
      << last_answer_;
  const json board = GetJson("/leaderboard?algokey=sum_json");
  ASSERT_TRUE(board.is_object()) << tarn_->Stdout();
  bool found = false;
  for (const json& row : board["Standings"]) {
    if (row["Model"] != "sum_jsonlgt") continue;
    found = true;
    EXPECT_GE(row["Score"].get<double>(), 0.95) << row.dump();
  }
  EXPECT_TRUE(found) << board.dump(1);
}

// With no families value the service's setting decides (spec by default);
// spec trains no trees and writes no leaderboard, and a leaderboard left by
// an earlier families=all training is not answered for a later spec record.
TEST_F(ExtendedHttp, TheSpecifiedCompetitionStaysAsItIs) {
  Start();
  const std::string steps = "csvfile=" + dir_.File("steps.csv") + "&depvar=y&modelruns=2";
  ASSERT_TRUE(Train(steps).is_object()) << last_answer_;
  EXPECT_FALSE(InModels("steps_jsonbtr"));
  EXPECT_FALSE(InModels("steps_json_.leaderboard"));
  EXPECT_EQ(tarn_->Get("/leaderboard?algokey=steps_json").body,
            R"({"Error":"no leaderboard for steps_json: its last training ran families=spec"})");

  const Reply refused = tarn_->Get("/training?" + steps + "&families=every");
  EXPECT_NE(refused.body.find("{Error: families must be spec or all, not \"every\"}"), std::string::npos)
      << refused.body;

  ASSERT_TRUE(Train(steps + "&families=all").is_object()) << last_answer_;
  EXPECT_TRUE(GetJson("/leaderboard?algokey=steps_json").contains("Standings"));
  ASSERT_TRUE(Train(steps + "&families=spec").is_object()) << last_answer_;
  EXPECT_TRUE(InModels("steps_json_.leaderboard"));
  EXPECT_EQ(tarn_->Get("/leaderboard?algokey=steps_json").body,
            R"({"Error":"no leaderboard for steps_json: its last training ran families=spec"})");

  // TARNFAMILIES=all makes all the default; a request still chooses spec.
  Start(std::string(kEnv) + "TARNFAMILIES=all\n");
  testsupport::WriteText(dir_.File("ring.csv"), RingCsv(120, 3));
  const std::string ring = "csvfile=" + dir_.File("ring.csv") + "&depvar=label&modelruns=2&classify=1";
  ASSERT_TRUE(Train(ring + "&families=spec").is_object()) << last_answer_;
  EXPECT_FALSE(InModels("ring_jsonbtc"));
  auto logistic = modelfiles::DecryptFile(dir_.File("models/ring_jsonlgt"), kPassphrase);
  ASSERT_TRUE(logistic.ok());
  EXPECT_EQ(logistic->rfind('[', 0), 0u) << *logistic;  // θ alone: rows scaled to unit length
  ASSERT_TRUE(Train(ring).is_object()) << last_answer_;
  EXPECT_TRUE(InModels("ring_jsonbtc"));
  EXPECT_TRUE(GetJson("/leaderboard?algokey=ring_json").contains("Standings"));

  // A setting that names no competition is reported and spec kept.
  Start(std::string(kEnv) + "TARNFAMILIES=every\n");
  EXPECT_NE(tarn_->Stdout().find("TARNFAMILIES \"every\" names no competition (spec or all); using spec"),
            std::string::npos)
      << tarn_->Stdout();
  fs::remove(dir_.path() / "models" / "ring_jsonbtc");
  ASSERT_TRUE(Train(ring).is_object()) << last_answer_;
  EXPECT_FALSE(InModels("ring_jsonbtc"));
}

// The tree model is the library's JSON sealed; after a restart it predicts
// as before, a damaged file is refused, and the next families=all training
// counts it as absent and stores a sound one.
TEST_F(ExtendedHttp, TheTreeModelRoundTripsThroughARestartAndADamagedFileIsRefused) {
  Start();
  const std::string steps = "csvfile=" + dir_.File("steps.csv") + "&depvar=y&modelruns=2&families=all";
  const json record = Train(steps);
  ASSERT_EQ(record.value("Algo", ""), "steps_jsonbtr") << last_answer_;
  auto plain = modelfiles::DecryptFile(dir_.File("models/steps_jsonbtr"), kPassphrase);
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(json::parse(*plain, nullptr, false).contains("learner"));
  const std::vector<std::string> inputs = {"1,1", "6,2.5", "9.5,5"};
  std::vector<double> before;
  for (const auto& input : inputs) before.push_back(Predict("steps_json", input, 0));

  Start();  // a new process: nothing kept in memory
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(Predict("steps_json", inputs[i], 0), before[i]) << inputs[i];

  familytest::Damage(dir_.File("models/steps_jsonbtr"));
  const json refused = GetJson("/vantapredict?algokey=steps_json&islogistic=0&inputdata=1,1");
  EXPECT_FALSE(refused.is_object() && refused.contains("Vantaprediction")) << refused.dump();
  EXPECT_NE(tarn_->Stdout().find("PredictVanta boostedtrees - "), std::string::npos) << tarn_->Stdout();

  ASSERT_TRUE(Train(steps).is_object()) << last_answer_;
  EXPECT_NE(tarn_->Stdout().find("steps_jsonbtr cannot be read and counts as absent"), std::string::npos)
      << tarn_->Stdout();
  EXPECT_GT(Predict("steps_json", "9.5,5", 0), 20);
}

}  // namespace
