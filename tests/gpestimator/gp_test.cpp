#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/random.h"
#include "data/accuracy.h"
#include "gp/op/tree.h"
#include "gpestimator/gp.h"

namespace {

namespace op = symreg::op;
namespace metrics = symreg::metrics;
using symreg::GPConfig;

// A small, seeded configuration: tests stay fast under the sanitizers.
GPConfig SmallConfig(uint64_t seed) {
  GPConfig c;
  c.LossMetric = std::make_shared<metrics::MSE>();
  c.ParsimonyCoeff = 0.00001;
  c.PolishBest = true;
  c.Funcs = "add,sub,mul";
  c.ConstMin = -3;
  c.ConstMax = 3;
  c.PConst = 0.3;
  c.PFull = 0.5;
  c.PLeaf = 0.3;
  c.MinHeight = 1;
  c.MaxHeight = 4;
  c.NPopulations = 1;
  c.NIndividuals = 40;
  c.NGenerations = 25;
  c.PHoistMutation = 0.1;
  c.PSubtreeMutation = 0.2;
  c.PPointMutation = 0.2;
  c.PointMutationRate = 0.3;
  c.PSubtreeCrossover = 0.4;
  c.RNG = std::make_shared<core::Rng>(seed);
  return c;
}

// Columns x0, x1, x2 on a grid of n rows.
op::Matrix Inputs(size_t n) {
  op::Matrix X(3);
  for (size_t i = 0; i < n; ++i) {
    X[0].push_back(0.1 * static_cast<double>(i % 17) - 0.5);
    X[1].push_back(static_cast<double>(i % 5));
    X[2].push_back(0.3 * static_cast<double>(i % 11) + 1);
  }
  return X;
}

double Mse(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

TEST(NewGPTest, RefusesBadConfigurations) {
  struct Case {
    const char* name;
    void (*change)(GPConfig&);
    const char* error;
  };
  const Case cases[] = {
      {"unknown function", [](GPConfig& c) { c.Funcs = "add,foo"; }, "Unknown function name 'foo'"},
      {"no populations", [](GPConfig& c) { c.NPopulations = 0; }, "NPops has to be strictly higher than 0"},
      {"no individuals", [](GPConfig& c) { c.NIndividuals = 0; }, "PopSize has to be strictly higher than 0"},
      {"no generations", [](GPConfig& c) { c.NGenerations = 0; }, "NGenerations has to be strictly higher than 0"},
      {"no loss", [](GPConfig& c) { c.LossMetric = nullptr; }, "LossMetric has to be provided"},
  };
  for (const Case& c : cases) {
    GPConfig config = SmallConfig(1);
    c.change(config);
    const auto gp = symreg::NewGP(config);
    ASSERT_FALSE(gp.ok()) << c.name;
    EXPECT_EQ(gp.message(), c.error) << c.name;
  }
}

TEST(NewGPTest, UsesMetricsThatMinimise) {
  GPConfig config = SmallConfig(1);
  config.LossMetric = std::make_shared<metrics::R2>();
  config.Funcs = "add,neg,if,mul";
  const auto gp = symreg::NewGP(config);
  ASSERT_TRUE(gp.ok());
  EXPECT_EQ(gp->LossMetric->String(), "neg_r2");
  EXPECT_FALSE(gp->LossMetric->BiggerIsBetter());
  EXPECT_EQ(gp->EvalMetric->String(), "mse");
  EXPECT_EQ(gp->GA->NPops, 1u);
  EXPECT_EQ(gp->GA->HofSize, 1u);
  EXPECT_TRUE(gp->GA->ParallelEval);
  EXPECT_EQ(gp->GA->RNG, config.RNG);
  EXPECT_EQ(gp->FunctionsByArity.at(1).size(), 1u);
  EXPECT_EQ(gp->FunctionsByArity.at(2).size(), 2u);
  EXPECT_EQ(gp->FunctionsByArity.at(3).size(), 1u);
  EXPECT_EQ(gp->String().substr(0, 50), "Loss metric: neg_r2\nEvaluation metric: mse\nParsimo");
}

TEST(GPFitTest, NothingToPredictBeforeAFit) {
  const auto gp = symreg::NewGP(SmallConfig(1));
  ASSERT_TRUE(gp.ok());
  EXPECT_EQ(gp->Predict(Inputs(5), false).message(), "The GP has not been trained yet");
  EXPECT_EQ(gp->BestProgram().status().message(), "The GP has not been trained yet");
}

TEST(GPFitTest, RecoversASimpleFormula) {
  // Column 1 cannot be read by a variable (index 1 reads column 0), so the
  // target uses columns 0 and 2.
  const op::Matrix X = Inputs(60);
  std::vector<double> y;
  for (size_t i = 0; i < X[0].size(); ++i) y.push_back(X[0][i] + 2 * X[2][i]);
  auto gp = symreg::NewGP(SmallConfig(42));
  ASSERT_TRUE(gp.ok());
  ASSERT_TRUE(gp->Fit(X, y).ok());
  const auto best = gp->BestProgram();
  ASSERT_TRUE(best.ok());
  const auto predicted = gp->Predict(X, false);
  ASSERT_TRUE(predicted.ok());
  EXPECT_LT(Mse(*predicted, y), 1e-6) << best->String();
  // The estimator's prediction is its best program's.
  EXPECT_EQ(*predicted, *best->Predict(X, false));
  EXPECT_EQ(gp->GA->HallOfFame.size(), 1u);
}

// The formula y = 2.5 a b - b + 4 on 200 rows, with a and b in the two columns
// a variable can read (0 and 2), fitted on 150 rows and measured on the other
// 50 the way trainings measure their families.
TEST(GPFitTest, ReachesHighAccuracyOnAProductFormula) {
  op::Matrix X(3);
  std::vector<double> y;
  for (size_t i = 0; i < 200; ++i) {
    const double a = 1 + 0.1 * static_cast<double>(i % 17);
    const double b = 1 + 0.3 * static_cast<double>((i * 7) % 11);
    X[0].push_back(a);
    X[1].push_back(static_cast<double>(i % 5));
    X[2].push_back(b);
    y.push_back(2.5 * a * b - b + 4);
  }
  auto rows = [&](size_t first, size_t last) {
    op::Matrix part(3);
    for (size_t c = 0; c < 3; ++c) part[c].assign(X[c].begin() + first, X[c].begin() + last);
    return part;
  };
  GPConfig config = SmallConfig(42);
  config.NIndividuals = 60;
  config.NGenerations = 30;
  auto gp = symreg::NewGP(config);
  ASSERT_TRUE(gp.ok());
  ASSERT_TRUE(gp->Fit(rows(0, 150), std::vector<double>(y.begin(), y.begin() + 150)).ok());
  const auto predicted = gp->Predict(rows(150, 200), false);
  ASSERT_TRUE(predicted.ok());
  const double accuracy =
      algoutils::Forecastaccuracy(std::vector<double>(y.begin() + 150, y.end()), *predicted, 0.8);
  EXPECT_GT(accuracy, 0.95) << gp->BestProgram()->String();
}

TEST(GPFitTest, PolishingTunesConstantsOnlyWithAGenerator) {
  const op::Matrix X = Inputs(40);
  std::vector<double> y;
  for (double x : X[0]) y.push_back(3.7 * x);
  GPConfig config = SmallConfig(7);
  config.Funcs = "mul";
  config.MinHeight = config.MaxHeight = 1;  // leaf * leaf
  config.PConst = 0.5;
  config.NIndividuals = 10;
  config.NGenerations = 3;
  config.ParsimonyCoeff = 0;

  // The same search with and without polishing: the seed drives both alike.
  GPConfig plain = config;
  plain.PolishBest = false;
  plain.RNG = std::make_shared<core::Rng>(7);
  auto unpolished = symreg::NewGP(plain);
  auto polished = symreg::NewGP(config);
  ASSERT_TRUE(unpolished.ok() && polished.ok());
  ASSERT_TRUE(unpolished->Fit(X, y).ok());
  ASSERT_TRUE(polished->Fit(X, y).ok());
  const double before = unpolished->GA->HallOfFame.front().Fitness;
  const double after = polished->GA->HallOfFame.front().Fitness;
  EXPECT_LE(after, before);
  const auto best = polished->BestProgram();
  ASSERT_TRUE(best.ok());
  ASSERT_EQ(op::GetConsts(best->Op).size(), 1u) << best->String();
  EXPECT_NEAR(op::GetConsts(best->Op)[0], 3.7, 1e-4);

  // Without a generator no polishing happens: the best program is the one the
  // search left, the same as with polishing switched off (both searches start
  // from the same fixed seed sequence).
  auto fitUnseeded = [&](bool polish) {
    GPConfig unseeded = config;
    unseeded.RNG = nullptr;
    unseeded.PolishBest = polish;
    core::UseFixedClockSeeds(99);
    auto gp = symreg::NewGP(unseeded);
    EXPECT_TRUE(gp.ok());
    EXPECT_TRUE(gp->Fit(X, y).ok());
    auto best = gp->BestProgram();
    EXPECT_TRUE(best.ok());
    return std::make_pair(best->String(), op::GetConsts(best->Op));
  };
  const auto kept = fitUnseeded(true);
  const auto searched = fitUnseeded(false);
  EXPECT_EQ(kept.first, searched.first);
  EXPECT_EQ(kept.second, searched.second);
}

// A budget of one evaluation stops the polish after its first generation and
// leaves the constant short of where the optimiser's own stopping rules take
// it (both start from the same search and seed); so does a progress rule that
// counts any gain as none, after its generations and one more. A runner that
// scores each generation's points in reverse, as a pool of threads may, sees
// every generation and changes nothing.
TEST(GPFitTest, PolishingKeepsToItsEvaluationBudget) {
  const op::Matrix X = Inputs(40);
  std::vector<double> y;
  for (double x : X[0]) y.push_back(3.7 * x);
  std::vector<size_t> batches;
  auto polish = [&](uint64_t budget, bool reversed, unsigned progressGenerations = 0) {
    GPConfig config = SmallConfig(7);
    config.Funcs = "mul";
    config.MinHeight = config.MaxHeight = 1;  // leaf * leaf
    config.PConst = 0.5;
    config.NIndividuals = 10;
    config.NGenerations = 3;
    config.ParsimonyCoeff = 0;
    config.PolishEvaluations = budget;
    config.PolishProgressGenerations = progressGenerations;
    config.PolishProgressTolerance = 1e9;
    batches.clear();
    if (reversed) {
      config.PolishRunner = [&batches](size_t count, const std::function<void(size_t)>& score) {
        batches.push_back(count);
        for (size_t i = count; i-- > 0;) score(i);
      };
    }
    auto gp = symreg::NewGP(config);
    EXPECT_TRUE(gp.ok());
    EXPECT_TRUE(gp->Fit(X, y).ok());
    const auto best = gp->BestProgram();
    EXPECT_TRUE(best.ok());
    const std::vector<double> constants = op::GetConsts(best->Op);
    EXPECT_EQ(constants.size(), 1u) << best->String();
    return constants.empty() ? 0.0 : constants[0];
  };
  const double unbounded = polish(0, false);
  EXPECT_NEAR(unbounded, 3.7, 1e-9);
  EXPECT_EQ(polish(0, true), unbounded);
  EXPECT_GT(batches.size(), 1u);
  const double oneGeneration = polish(1, true);
  EXPECT_EQ(batches, std::vector<size_t>{15});  // one generation of 15 + floor(3 ln 1)
  EXPECT_GT(std::fabs(oneGeneration - 3.7), 1e-6);
  EXPECT_EQ(polish(1, false), oneGeneration);
  const double stalled = polish(0, true, 3);
  EXPECT_EQ(batches, std::vector<size_t>(4, 15));
  EXPECT_GT(std::fabs(stalled - 3.7), 1e-6);
}

TEST(GPFitTest, SearchErrorsEndTheFit) {
  // More than two classes with a classification loss: refused before any search.
  GPConfig labels = SmallConfig(3);
  labels.LossMetric = std::make_shared<metrics::Accuracy>();
  auto classifier = symreg::NewGP(labels);
  ASSERT_TRUE(classifier.ok());
  EXPECT_EQ(classifier->Fit(Inputs(6), {0, 1, 2, 0, 1, 2}).message(), "Multi-class classification is not supported");
  EXPECT_EQ(classifier->GA->HallOfFame.size(), 0u);

  // A NaN in the training data reaches every formula made of variables and sums.
  GPConfig sums = SmallConfig(4);
  sums.Funcs = "add";
  sums.PConst = 0;
  op::Matrix X = Inputs(6);
  X[0][2] = X[2][2] = std::nan("");
  auto nan = symreg::NewGP(sums);
  ASSERT_TRUE(nan.ok());
  EXPECT_EQ(nan->Fit(X, std::vector<double>(6, 1.0)).message(), "yPred contains NaNs");

  // A population too small for a tournament of 3.
  GPConfig tiny = SmallConfig(5);
  tiny.NIndividuals = 2;
  auto small = symreg::NewGP(tiny);
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small->Fit(Inputs(6), std::vector<double>(6, 1.0)).message(),
            "not enough individuals to select 1 with NContestants = 3, have 2 individuals and need at least 3");
}

TEST(GPFitTest, ClassificationLossPredictsLabels) {
  GPConfig config = SmallConfig(6);
  config.LossMetric = std::make_shared<metrics::Accuracy>();
  config.NGenerations = 5;
  const op::Matrix X = Inputs(30);
  std::vector<double> y;
  for (double x : X[0]) y.push_back(x > 0 ? 1 : 0);
  auto gp = symreg::NewGP(config);
  ASSERT_TRUE(gp.ok());
  ASSERT_TRUE(gp->Fit(X, y).ok());
  EXPECT_EQ(gp->NClasses, 2u);
  EXPECT_EQ(gp->LossMetric->String(), "neg_accuracy");
  const auto labels = gp->Predict(X, false);
  ASSERT_TRUE(labels.ok());
  for (double label : *labels) EXPECT_TRUE(label == 0 || label == 1) << label;
  // Labels that are right: the sign of x0 decides them, which one leaf
  // expresses; half the rows are of each class, so guessing gets a half.
  ASSERT_EQ(labels->size(), y.size());
  size_t right = 0;
  for (size_t i = 0; i < y.size(); ++i) right += (*labels)[i] == y[i];
  EXPECT_GE(right, y.size() * 9 / 10) << gp->BestProgram()->String();
}

}  // namespace
