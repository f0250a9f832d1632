#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data/accuracy.h"
#include "families/symreg/model_file.h"
#include "core/console_hold.h"
#include "families/symreg/symreg.h"
#include "gpestimator/gp.h"
#include "support/family_fixture.h"
#include "support/predict_text.h"

namespace {

// One row given as text through the formula family's Open verb.
algoutils::PredictionResult PredictFormula(const std::string& pk, const std::string& text, int usedeploy,
                                           const std::string& folder, const std::string& passphrase) {
  return familytest::PredictText(symreg::Open, pk, text, usedeploy, folder, passphrase);
}

using Data = familytest::ColumnData;
using familytest::SumFormulaData;
using SymregTest = familytest::FamilyTest;

constexpr double kTuner = 0.8;
// A configuration that finds y = 2 x0 + 3 (200 individuals, 30 generations,
// programs of height 1 to 3, constants polished), and the accuracy its best
// program must reach: over generator seeds 1 to 20 it reached 0.971 to 1.
constexpr char kFittingConfig[] =
    R"({"LossMetric":null,"EvalMetric":null,"ParsimonyCoeff":0.00001,"PolishBest":true,"Funcs":"add,sub,mul",)"
    R"("ConstMin":-5,"ConstMax":5,"PConst":0.3,"PFull":0.5,"PLeaf":0.3,"MinHeight":1,"MaxHeight":3,)"
    R"("NPopulations":1,"NIndividuals":200,"NGenerations":30,"PHoistMutation":0.1,"PSubtreeMutation":0.2,)"
    R"("PPointMutation":0.2,"PointMutationRate":0.3,"PSubtreeCrossover":0.4,"RNG":null})";
constexpr double kExactFloor = 0.9;

// Trains on 30 rows and tests on testRows further rows.
symreg::RunOutcome Train(const std::string& folder, int modelruns, size_t testRows = 10,
                         const std::string& passphrase = familytest::kPassphrase) {
  const Data train = SumFormulaData(0, 30);
  const Data test = SumFormulaData(30, testRows);
  return symreg::RunWithNodes(train.X, train.y, test.X, test.y, "/data/sales.csv", "y", modelruns, 7, 0,
                              kTuner, folder, passphrase);
}

std::string StoredParams(double mape) { return fmt::sprintf("mape,%.3f\n", mape) + familytest::kSymregSmallConfig; }

// The sorted accuracies of the configurations tried, best first.
bool SortedBestFirst(const std::vector<symreg::nodegp>& nodes) {
  return std::is_sorted(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.mape > b.mape; });
}

TEST_F(SymregTest, FirstTrainingStoresTheBestAndPredictsItBack) {
  std::string console;
  const symreg::RunOutcome outcome = [&] {
    console::HoldLines hold(&console);
    return Train(Folder(), 1);
  }();
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  EXPECT_EQ(outcome.result.model_name, "sales_jsongp");
  EXPECT_EQ(outcome.result.runs, 1);
  // Each configuration tried is counted on the console.
  EXPECT_NE(console.find("Progress symbolic regression - 1 of 1 candidates done"), std::string::npos) << console;
  ASSERT_EQ(outcome.nodes.size(), 1u);
  const symreg::nodegp& best = outcome.nodes.front();
  EXPECT_EQ(outcome.result.accuracy, best.mape);
  ASSERT_GT(best.mape, algoutils::kNoAccuracy);
  // A fresh configuration.
  EXPECT_EQ(best.bestconfig.MinHeight, 3u);
  EXPECT_EQ(best.bestconfig.MaxHeight, 7u);

  const std::string params = testsupport::ReadText(dir_.File("sales_jsongp_.param"));
  EXPECT_EQ(params.substr(0, params.find('\n')), fmt::sprintf("mape,%.3f", best.mape));

  // The stored model predicts what the fitted program does.
  const Data row = SumFormulaData(33, 1);
  const std::string input = fmt::sprintf("%.17g,%.17g,%.17g", row.X[0][0], row.X[1][0], row.X[2][0]);
  const algoutils::PredictionResult predicted =
      PredictFormula("sales_jsongp", input, 0, Folder(), familytest::kPassphrase);
  ASSERT_TRUE(predicted.error.ok()) << predicted.error.message();
  const auto expected = best.model.Predict(row.X, false);
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(predicted.prediction, expected->front());
}

// y = 2 x0 + 3 on the grid: a formula the search builds from one input and
// two constants. A stored configuration large enough to find it is replayed
// as the only candidate (a fresh one is drawn at random and may be tiny); with
// the fixed generator seeds the best program must come near the formula and
// far above predicting the training mean.
TEST_F(SymregTest, ExactFormulaIsFoundAndBeatsTheMean) {
  const auto formula = [](double x0, double, double) { return 2 * x0 + 3; };
  const Data train = familytest::GridData(0, 30, formula);
  const Data test = familytest::GridData(30, 10, formula);
  testsupport::WriteText(dir_.File("sales_jsongp_.param"), std::string("mape,-5.000\n") + kFittingConfig);
  const symreg::RunOutcome outcome =
      symreg::RunWithNodes(train.X, train.y, test.X, test.y, "/data/sales.csv", "y", 1, 1, 0, kTuner,
                           Folder(), familytest::kPassphrase);
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  const double mean = familytest::MeanAccuracy(train.y, test.y);
  EXPECT_GE(outcome.result.accuracy, kExactFloor);
  EXPECT_GT(outcome.result.accuracy, mean + familytest::kMeanMargin) << "mean " << mean;
}

TEST_F(SymregTest, LaterTrainingReplaysAndPerturbsTheStoredConfiguration) {
  testsupport::WriteText(dir_.File("sales_jsongp_.param"), StoredParams(-5));
  const symreg::RunOutcome outcome = Train(Folder(), 3);
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  ASSERT_EQ(outcome.nodes.size(), 3u);
  EXPECT_TRUE(SortedBestFirst(outcome.nodes));
  int replayed = 0;
  for (const symreg::nodegp& node : outcome.nodes) {
    const symreg::GPConfig& c = node.bestconfig;
    if (c.MinHeight == 1) {
      // The stored configuration as it was read.
      ++replayed;
      EXPECT_EQ(c.MaxHeight, 3u);
      EXPECT_EQ(c.NIndividuals, 12u);
      EXPECT_EQ(c.Funcs, "add,sub,mul");
    } else {
      EXPECT_EQ(c.MinHeight, 2u);
      EXPECT_EQ(c.MaxHeight, 5u);
      EXPECT_GE(c.NIndividuals, 6u);
      EXPECT_LE(c.NIndividuals, 18u);
      EXPECT_GE(c.NGenerations, 2u);
      EXPECT_LE(c.NGenerations, 6u);
    }
  }
  EXPECT_EQ(replayed, 1);
  // Better than the stored -5: both files replaced.
  const double best = outcome.nodes.front().mape;
  EXPECT_EQ(outcome.result.accuracy, best);
  const std::string params = testsupport::ReadText(dir_.File("sales_jsongp_.param"));
  EXPECT_EQ(params.substr(0, params.find('\n')), fmt::sprintf("mape,%.3f", best));
  EXPECT_TRUE(symreg::readModel(dir_.File("sales_jsongp"), familytest::kPassphrase).ok());
}

TEST_F(SymregTest, BetterStoredModelIsKeptWithItsFreshScore) {
  // The parameter file claims little; the stored formula is the data's own
  // x0 + 2 x2 + 5, which scores exactly 1 and cannot be beaten.
  const std::string params = StoredParams(0.1);
  testsupport::WriteText(dir_.File("sales_jsongp_.param"), params);
  auto gp = std::make_shared<symreg::GP>();
  gp->LossMetric = std::make_shared<symreg::metrics::MSE>();
  namespace op = symreg::op;
  const op::OpPtr exact = op::Add(op::Add(op::Var(0), op::Mul(op::Const(2), op::Var(2))), op::Const(5));
  ASSERT_TRUE(
      symreg::writeProgram(symreg::Program(gp, exact), dir_.File("sales_jsongp"), "", familytest::kPassphrase)
          .ok());
  const std::string model = testsupport::ReadText(dir_.File("sales_jsongp"));

  const symreg::RunOutcome outcome = Train(Folder(), 2);
  ASSERT_TRUE(outcome.result.error.ok());
  EXPECT_EQ(outcome.result.accuracy, 1.0);
  EXPECT_EQ(outcome.result.runs, 2);
  EXPECT_EQ(outcome.result.model_name, "sales_jsongp");
  EXPECT_EQ(testsupport::ReadText(dir_.File("sales_jsongp_.param")), params);
  EXPECT_EQ(testsupport::ReadText(dir_.File("sales_jsongp")), model);
}

TEST_F(SymregTest, TwoTestRowsScoreNothingAndStoreNothing) {
  // Even a stored accuracy below the marker does not let an unscored model in.
  const std::string params = StoredParams(-1e11);
  testsupport::WriteText(dir_.File("sales_jsongp_.param"), params);
  const symreg::RunOutcome outcome = Train(Folder(), 2, 2);
  ASSERT_TRUE(outcome.result.error.ok());
  EXPECT_EQ(outcome.result.accuracy, algoutils::kNoAccuracy);
  ASSERT_EQ(outcome.nodes.size(), 2u);
  for (const symreg::nodegp& node : outcome.nodes) EXPECT_EQ(node.mape, algoutils::kNoAccuracy);
  EXPECT_EQ(testsupport::ReadText(dir_.File("sales_jsongp_.param")), params);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("sales_jsongp")));
}

TEST_F(SymregTest, RejectedConfigurationScoresNothingAndTrainingGoesOn) {
  // A stored configuration without generations: the estimator refuses it.
  std::string params = StoredParams(-5);
  params.replace(params.find("\"NGenerations\":4"), 16, "\"NGenerations\":0");
  testsupport::WriteText(dir_.File("sales_jsongp_.param"), params);
  const symreg::RunOutcome outcome = Train(Folder(), 2);
  ASSERT_TRUE(outcome.result.error.ok());
  ASSERT_EQ(outcome.nodes.size(), 2u);
  EXPECT_EQ(outcome.nodes.back().mape, algoutils::kNoAccuracy);
  EXPECT_EQ(outcome.nodes.back().bestconfig.NGenerations, 0u);
  EXPECT_FALSE(outcome.nodes.back().model.Op);
}

TEST_F(SymregTest, UnwritableModelFailsAndLeavesTheParameterFileAlone) {
  // Sealing refuses an empty passphrase. First training: no parameter file is
  // left behind.
  symreg::RunOutcome outcome = Train(Folder(), 1, 10, "");
  EXPECT_EQ(outcome.result.error.message(), "Error: Cannot write algorithm - symreg");
  EXPECT_EQ(outcome.result.accuracy, -1);
  EXPECT_EQ(outcome.result.runs, 0);
  EXPECT_EQ(outcome.result.model_name, "");
  EXPECT_TRUE(outcome.nodes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("sales_jsongp_.param")));

  // Later training: the earlier parameter file stays as it was.
  const std::string params = StoredParams(-5);
  testsupport::WriteText(dir_.File("sales_jsongp_.param"), params);
  outcome = Train(Folder(), 1, 10, "");
  EXPECT_EQ(outcome.result.error.message(), "Error: Cannot write algorithm - symreg");
  EXPECT_EQ(testsupport::ReadText(dir_.File("sales_jsongp_.param")), params);
}

TEST_F(SymregTest, AtLeastOneModelRun) {
  const symreg::RunOutcome outcome = Train(Folder(), 0);
  EXPECT_FALSE(outcome.result.error.ok());
  EXPECT_EQ(outcome.result.accuracy, -1);
  EXPECT_TRUE(outcome.nodes.empty());
}

}  // namespace
