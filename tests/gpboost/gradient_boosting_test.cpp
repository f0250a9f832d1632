/*
 * Tests a boosted model built from small evolved formulas: fitting with and without validation
 * rows, prediction for whole matrices and for single rows, and the JSON form. Prediction starts at
 * the mean of the targets and subtracts, for each program, its output times its step and the
 * learning rate; so Programs and Steps must stay equally long. Fit fills these lists, the JSON
 * form carries them, and Predict reads them. Small configurations with a fixed seed keep the fits
 * quick and repeatable. A scripted metric decides in one test when early stopping sets in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/json.h"
#include "gp/metrics/metric.h"
#include "gpboost/gradient_boosting.h"
#include "gpestimator/gp.h"

namespace {

using symreg::Program;
using symreg::meta::GradientBoosting;
namespace metrics = symreg::metrics;
namespace op = symreg::op;

// Inputs by column (x0, x1) and targets y = 3 x0 + x1 - 2 for rows first .. first + n - 1.
struct Data {
  op::Matrix X;
  std::vector<double> y;
};

// The values depend on the absolute row number, so a validation set can continue where the
// training rows ended. For row 15, x0 is 0.2 * 2 - 1 = -0.6, x1 is 1 and y is -1.8 + 1 - 2 = -2.8.
// The pairs repeat only after 13 * 7 = 91 rows.
Data MakeData(size_t first, size_t n) {
  Data data{op::Matrix(2), {}};
  for (size_t i = first; i < first + n; ++i) {
    const double x0 = 0.2 * static_cast<double>(i % 13) - 1;
    const double x1 = static_cast<double>(i % 7);
    data.X[0].push_back(x0);
    data.X[1].push_back(x1);
    data.y.push_back(3 * x0 + x1 - 2);
  }
  return data;
}

// A small, quick estimator configuration for the rounds.
symreg::GPConfig SmallGPConfig() {
  // The target is linear, so add, sub and mul with constants in this range are enough to express
  // it. Eight individuals and two generations are not meant to find it exactly; the tests check
  // properties that hold for weak formulas too.
  symreg::GPConfig config;
  config.LossMetric = std::make_shared<metrics::MSE>();
  config.EvalMetric = std::make_shared<metrics::MSE>();
  config.Funcs = "add,sub,mul";
  config.ConstMin = -3;
  config.ConstMax = 3;
  config.PConst = 0.3;
  config.PFull = 0.5;
  config.PLeaf = 0.3;
  config.MinHeight = 1;
  config.MaxHeight = 3;
  config.NPopulations = 1;
  config.NIndividuals = 8;
  config.NGenerations = 2;
  config.PHoistMutation = 0.1;
  config.PSubtreeMutation = 0.2;
  config.PPointMutation = 0.2;
  config.PointMutationRate = 0.3;
  config.PSubtreeCrossover = 0.4;
  return config;
}

GradientBoosting SmallBooster(unsigned rounds, uint64_t seed = 7) {
  GradientBoosting gb;
  gb.GPConfig = SmallGPConfig();
  gb.RNG = std::make_shared<core::Rng>(seed);
  // The booster and its inner estimator draw from one shared generator. Giving either its own
  // would change the sequence of draws and with it the fitted programs.
  gb.GPConfig.RNG = gb.RNG;
  gb.NRounds = rounds;
  // The early stopping test counts on this value: its script holds four rounds without
  // improvement.
  gb.NEarlyStoppingRounds = 4;
  gb.LearningRate = 0.5;
  gb.Loss = std::make_shared<metrics::MSE>();
  gb.RowSampling = 1;
  gb.ColSampling = 1;
  gb.MonitorEvery = 1;
  // The first two numbers bound the step that the search may return; a fit test checks its steps
  // against the same 0 and 10.
  gb.LineSearcher = std::make_shared<symreg::meta::GoldenLineSearch>(0, 10, 1e-10);
  return gb;
}

// Mean squared error, except on lists of validationRows rows, where it answers
// the scripted scores one after another.
class ScriptedValidationMetric final : public metrics::Metric {
 public:
  // The list of scores must not be empty, because the last one is reused once the script has run
  // out.
  ScriptedValidationMetric(size_t validationRows, std::vector<double> scores)
      : rows_(validationRows), scores_(std::move(scores)) {}
  bool BiggerIsBetter() const override { return false; }
  bool Classification() const override { return false; }
  bool NeedsProbabilities() const override { return false; }
  std::string String() const override { return "scripted"; }
  // Mutable because scoring is a const operation, and public so that a test can see how many
  // rounds were scored.
  mutable size_t validationCalls = 0;

 protected:
  core::Result<double> Score(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                             const std::vector<double>* weights) const override {
    // Validation calls are recognised by their row count alone, so the training set must have a
    // different number of rows, such as 20 against 7.
    if (yTrue.size() == rows_) {
      const size_t k = validationCalls++;
      // Further calls repeat the last score, so a fit that runs too long still ends normally and
      // is caught by the call count.
      return k < scores_.size() ? scores_[k] : scores_.back();
    }
    return metrics::MSE().Apply(yTrue, yPred, weights);
  }

 private:
  size_t rows_;
  std::vector<double> scores_;
};

std::shared_ptr<const symreg::GP> LossOnlyEstimator() {
  // Programs put together by hand need an estimator to belong to; this one has a loss metric set
  // and is never fitted.
  auto gp = std::make_shared<symreg::GP>();
  gp->LossMetric = std::make_shared<metrics::MSE>();
  return gp;
}

double MeanSquaredError(const std::vector<double>& a, const std::vector<double>& b) {
  // Written out here so that the training scores are checked against a separate calculation. The
  // first list must not be empty, and the second must be at least as long.
  double total = 0;
  for (size_t i = 0; i < a.size(); ++i) total += (a[i] - b[i]) * (a[i] - b[i]);
  return total / static_cast<double>(a.size());
}

TEST(GradientBoostingFitTest, EarlyStoppingAfterTheSixthRoundKeepsTheBestRounds) {
  const Data train = MakeData(0, 20);
  const Data val = MakeData(20, 7);
  // 5, then 4 four more times: an equal score is no improvement.
  const std::vector<double> scores = {5, 4, 4, 4, 4, 4, 1, 1};
  struct Case {
    bool useBestRounds;
    size_t programsKept;
  };
  // Both runs stop at the same round; the flag only decides whether the lists are cut back to the
  // best round, 2, or keep all 6.
  for (const Case c : {Case{true, 2}, Case{false, 6}}) {
    GradientBoosting gb = SmallBooster(20);
    // Each run needs a new metric because the position in the script is kept in the object.
    auto metric = std::make_shared<ScriptedValidationMetric>(val.y.size(), scores);
    gb.GPConfig.EvalMetric = metric;
    gb.UseBestRounds = c.useBestRounds;
    const core::Status fitted = gb.Fit(train.X, train.y, nullptr, &val.X, &val.y, nullptr, false);
    ASSERT_TRUE(fitted.ok()) << fitted.message();
    EXPECT_EQ(metric->validationCalls, 6u) << "stopped after the sixth round";
    EXPECT_EQ(gb.Programs.size(), c.programsKept);
    EXPECT_EQ(gb.Steps.size(), c.programsKept);
    EXPECT_EQ(gb.TrainScores.size(), c.programsKept);
    // The score lists are cut together with the programs, so an index means the same round in all
    // of them.
    EXPECT_EQ(gb.ValScores, std::vector<double>(scores.begin(), scores.begin() + c.programsKept));
  }
}

TEST(GradientBoostingFitTest, WithoutValidationAllRoundsRunAndPredictReproducesTheTrainingScore) {
  const Data train = MakeData(0, 30);
  GradientBoosting gb = SmallBooster(5);
  ASSERT_TRUE(gb.Fit(train.X, train.y, nullptr, nullptr, nullptr, nullptr, false).ok());
  ASSERT_EQ(gb.Programs.size(), 5u);
  EXPECT_TRUE(gb.ValScores.empty());
  double mean = 0;
  for (double y : train.y) mean += y;
  EXPECT_DOUBLE_EQ(gb.YMean, mean / static_cast<double>(train.y.size()));
  // The bounds are those given to the line searcher in SmallBooster.
  for (double step : gb.Steps) {
    EXPECT_GE(step, 0);
    EXPECT_LE(step, 10);
  }
  // The line search never makes the training loss worse than no step at all.
  std::vector<double> atMean(train.y.size(), gb.YMean);
  // A step of 0 would leave the prediction at the mean, so the first round cannot end up worse
  // than that. The margin of 1e-9 allows for rounding and for the search stopping just short of
  // the best step.
  EXPECT_LE(gb.TrainScores.front(), MeanSquaredError(train.y, atMean) + 1e-9);
  // The same argument holds from round to round, so the scores may stay level but not rise.
  for (size_t i = 1; i < gb.TrainScores.size(); ++i) EXPECT_LE(gb.TrainScores[i], gb.TrainScores[i - 1] + 1e-9);

  const core::Result<std::vector<double>> predicted = gb.Predict(train.X, false);
  ASSERT_TRUE(predicted.ok()) << predicted.message();
  // Predict rebuilds the sum from the stored mean, programs and steps, and must arrive at the
  // state in which the training ended.
  EXPECT_NEAR(MeanSquaredError(train.y, *predicted), gb.TrainScores.back(), 1e-9);
}

TEST(GradientBoostingFitTest, UseBestRoundsWithoutValidationCutsAtTheBestTrainingScore) {
  const Data train = MakeData(0, 30);
  GradientBoosting gb = SmallBooster(4);
  gb.UseBestRounds = true;
  ASSERT_TRUE(gb.Fit(train.X, train.y, nullptr, nullptr, nullptr, nullptr, false).ok());
  // Without this check an empty list would let the loop below pass without comparing anything.
  ASSERT_FALSE(gb.TrainScores.empty());
  // The last training score kept is the first smallest one.
  for (size_t i = 0; i + 1 < gb.TrainScores.size(); ++i) EXPECT_GT(gb.TrainScores[i], gb.TrainScores.back());
  EXPECT_EQ(gb.Programs.size(), gb.TrainScores.size());
}

TEST(GradientBoostingFitTest, RefusesWhatItCannotFit) {
  const Data train = MakeData(0, 10);
  struct Case {
    const char* what;
    // A plain function pointer is enough, since none of the lambdas below captures anything.
    void (*change)(GradientBoosting&);
  };
  const Case cases[] = {
      {"no loss", [](GradientBoosting& gb) { gb.Loss = nullptr; }},
      {"classification loss", [](GradientBoosting& gb) { gb.Loss = std::make_shared<metrics::LogLoss>(); }},
      {"row sampling", [](GradientBoosting& gb) { gb.RowSampling = 0.5; }},
      {"column sampling", [](GradientBoosting& gb) { gb.ColSampling = 0; }},
      {"no individuals", [](GradientBoosting& gb) { gb.GPConfig.NIndividuals = 0; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a booster that could be fitted and changes one setting, so the refusal
    // can only come from that setting.
    GradientBoosting gb = SmallBooster(3);
    c.change(gb);
    EXPECT_FALSE(gb.Fit(train.X, train.y, nullptr, nullptr, nullptr, nullptr, false).ok()) << c.what;
    // A refused fit must not leave programs behind, which could otherwise be taken for a model.
    EXPECT_TRUE(gb.Programs.empty()) << c.what;
  }
}

TEST(GradientBoostingPredictTest, SubtractsEveryScaledStepFromTheMean) {
  GradientBoosting gb;
  gb.Loss = std::make_shared<metrics::MSE>();
  gb.YMean = 10;
  gb.LearningRate = 0.1;
  // Both programs are the bare variable x0, so any difference in their output comes from the
  // columns they are given.
  gb.Programs = {Program(LossOnlyEstimator(), op::Var(0)), Program(LossOnlyEstimator(), op::Var(0))};
  gb.Steps = {2, 3};
  // The second program reads only column 1.
  gb.UsedCols = {{}, {1}};
  // Two columns of two rows. An empty column list means all columns, so the first program reads 1
  // and 2; the second sees column 1 as its x0 and reads 5 and 7. Row 0 gives 10 - 0.1 * 2 * 1 -
  // 0.1 * 3 * 5 = 8.3, and row 1 gives 10 - 0.4 - 2.1 = 7.5.
  const op::Matrix X = {{1, 2}, {5, 7}};
  const core::Result<std::vector<double>> predicted = gb.Predict(X, false);
  ASSERT_TRUE(predicted.ok()) << predicted.message();
  ASSERT_EQ(predicted->size(), 2u);
  for (size_t row = 0; row < 2; ++row) {
    EXPECT_DOUBLE_EQ((*predicted)[row], 10 - 0.1 * 2 * X[0][row] - 0.1 * 3 * X[1][row]) << row;
  }
}

// One row on its own gives Predict's value for it and fails as Predict fails,
// also for programs that read chosen columns and for a classification loss.
TEST(GradientBoostingPredictTest, OneRowGivesPredictsValueForIt) {
  const Data train = MakeData(0, 30);
  const Data val = MakeData(30, 8);
  GradientBoosting trained = SmallBooster(3);
  ASSERT_TRUE(trained.Fit(train.X, train.y, nullptr, &val.X, &val.y, nullptr, false).ok());
  // As the service reads it from a model file.
  GradientBoosting fitted;
  ASSERT_TRUE(fitted.UnmarshalJSON(*trained.MarshalJSON()).ok());
  GradientBoosting chosen = fitted;
  // The reversed order makes x0 in a program mean input column 1, so ignoring the list would swap
  // the inputs.
  chosen.UsedCols.assign(chosen.Programs.size(), {1, 0});
  GradientBoosting classifier = fitted;
  classifier.Loss = std::make_shared<metrics::LogLoss>();
  GradientBoosting unsteady = fitted;
  // One step fewer than programs is an inconsistent model; both ways of predicting must treat it
  // alike.
  unsteady.Steps.pop_back();
  const struct {
    const char* what;
    const GradientBoosting& model;
  } models[] = {{"fitted", fitted}, {"chosen columns", chosen}, {"classifier", classifier}, {"steps missing", unsteady}};
  for (const auto& m : models) {
    // With and without the programs' formulas laid out.
    std::vector<op::FlatTree> flat;
    // One laid-out tree per program, in the same order, since PredictRow receives them as a list
    // beside the model's own.
    for (const Program& program : m.model.Programs) flat.emplace_back(*program.Op);
    const auto whole = m.model.Predict(val.X, false);
    for (size_t r = 0; r < val.X[0].size(); ++r) {
      // A null pointer makes PredictRow work without laid-out formulas; both ways must agree with
      // Predict.
      const std::vector<op::FlatTree>* const ways[] = {nullptr, &flat};
      for (const std::vector<op::FlatTree>* laidOut : ways) {
        const auto alone = m.model.PredictRow({val.X[0][r], val.X[1][r]}, laidOut);
        // The test does not say which models may fail. It asks only that both calls succeed or
        // fail together, and with the same message.
        ASSERT_EQ(alone.ok(), whole.ok()) << m.what;
        if (!whole.ok()) {
          EXPECT_EQ(alone.message(), whole.message()) << m.what;
          // There is no value to compare after a failure, and reading one from the result would be
          // wrong.
          continue;
        }
        ASSERT_EQ(alone->size(), 1u) << m.what;
        // Equality is exact, so the single-row path has to do its arithmetic in the same order as
        // the matrix path.
        EXPECT_EQ(alone->front(), (*whole)[r]) << m.what << " row " << r << (laidOut ? " laid out" : "");
      }
    }
    // Too few values and none at all.
    for (const std::vector<double>& row : {std::vector<double>{}, std::vector<double>{1.5}}) {
      // The row becomes a matrix with one row, one column per value; an empty row becomes a matrix
      // without columns.
      op::Matrix columns;
      for (double value : row) columns.push_back({value});
      const auto expected = m.model.Predict(columns, false);
      const auto actual = m.model.PredictRow(row, &flat);
      ASSERT_EQ(actual.ok(), expected.ok()) << m.what << " with " << row.size() << " values";
      // Too few values need not be an error, as a fitted formula may not use the second variable;
      // so success is compared as well.
      if (expected.ok()) {
        EXPECT_EQ(*actual, *expected) << m.what;
      } else {
        EXPECT_EQ(actual.message(), expected.message()) << m.what;
      }
    }
  }
}

TEST(GradientBoostingJsonTest, RoundTripWritesTheFixedMembersAndPredictsWithAllColumns) {
  const Data train = MakeData(0, 30);
  const Data val = MakeData(30, 8);
  GradientBoosting gb = SmallBooster(3);
  ASSERT_TRUE(gb.Fit(train.X, train.y, nullptr, &val.X, &val.y, nullptr, false).ok());
  const core::Result<core::json::Json> json = gb.MarshalJSON();
  ASSERT_TRUE(json.ok()) << json.message();

  // The order of the members is part of the stored form, so the keys are compared as a list and
  // not as a set.
  std::vector<std::string> keys;
  for (const auto& member : json->items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"n_rounds", "n_early_stopping_round", "learning_rate", "loss_metric",
                                            "row_sampling", "col_sampling", "programs", "steps", "used_columns",
                                            "val_scores", "train_scores", "y_mean"}));
  const std::string text = core::json::Marshal(*json);
  // The booster was fitted with both sampling values at 1, yet they are written as 0, and the used
  // columns as null. These members keep their place in the form but do not carry the settings.
  for (const char* fixed : {R"("row_sampling":0,)", R"("col_sampling":0,)", R"("used_columns":null,)",
                            R"("loss_metric":"mse",)", R"("n_rounds":3,)"}) {
    EXPECT_NE(text.find(fixed), std::string::npos) << fixed << " in " << text;
  }

  GradientBoosting read;
  const core::Status status = read.UnmarshalJSON(core::json::Json::parse(text));
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(read.NRounds, gb.NRounds);
  EXPECT_EQ(read.NEarlyStoppingRounds, gb.NEarlyStoppingRounds);
  EXPECT_EQ(read.LearningRate, gb.LearningRate);
  EXPECT_EQ(read.Steps, gb.Steps);
  EXPECT_EQ(read.ValScores, gb.ValScores);
  EXPECT_EQ(read.TrainScores, gb.TrainScores);
  EXPECT_EQ(read.YMean, gb.YMean);
  EXPECT_EQ(read.RowSampling, 0);
  EXPECT_EQ(read.ColSampling, 0);
  EXPECT_TRUE(read.UsedCols.empty());
  // Writing the model again after reading must reproduce the text exactly, which also covers
  // members that the checks above leave out.
  EXPECT_EQ(core::json::Marshal(*read.MarshalJSON()), text);
  const auto before = gb.Predict(val.X, false);
  const auto after = read.Predict(val.X, false);
  ASSERT_TRUE(before.ok() && after.ok());
  EXPECT_EQ(*after, *before);

  // A model that named columns per program is read back with all columns.
  GradientBoosting narrowed = gb;
  // Limits each program to column 0. The list is lost in the JSON form, so the model read back
  // must predict like the original and not like the narrowed one.
  narrowed.UsedCols.assign(narrowed.Programs.size(), {0});
  GradientBoosting wide;
  ASSERT_TRUE(wide.UnmarshalJSON(*narrowed.MarshalJSON()).ok());
  EXPECT_TRUE(wide.UsedCols.empty());
  EXPECT_EQ(*wide.Predict(val.X, false), *before);
}

TEST(GradientBoostingJsonTest, DamagedFormsAreRefusedAndLeaveTheModelAlone) {
  GradientBoosting gb;
  gb.Loss = std::make_shared<metrics::MSE>();
  gb.YMean = 4;
  gb.LearningRate = 0.5;
  gb.Programs = {Program(LossOnlyEstimator(), op::Var(0))};
  gb.Steps = {1.5};
  // A valid form to start from; each case below copies it and damages one member.
  const core::json::Json good = *gb.MarshalJSON();

  struct Case {
    const char* what;
    const char* key;
    core::json::Json value;
    const char* error;  // exact text, or nullptr for any error
  };
  // The entries cover wrong types, a negative count, lists of unequal length, an unusable program
  // and a missing mean, where nullptr becomes a JSON null. Exact messages are required only for
  // the loss metric.
  const Case cases[] = {
      {"not differentiable", "loss_metric", "r2",
       "The 'r2' metric can't be used for gradient boosting because it is not differentiable"},
      {"unknown loss", "loss_metric", "cubes", "Unknown metric name: 'cubes'"},
      {"text rounds", "n_rounds", "ten", nullptr},
      {"negative rounds", "n_rounds", -1, nullptr},
      {"steps not a list", "steps", 3, nullptr},
      {"steps shorter than programs", "steps", core::json::Json::array(), nullptr},
      {"bad program", "programs", core::json::Json::parse(R"([{"op":{"type":"func","value":"pow"}}])"), nullptr},
      {"no mean", "y_mean", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    core::json::Json damaged = good;
    damaged[c.key] = c.value;
    GradientBoosting target;
    // The valid form holds a mean of 4, so 99 still standing afterwards shows that a failed read
    // did not write part of the model.
    target.YMean = 99;
    const core::Status status = target.UnmarshalJSON(damaged);
    ASSERT_FALSE(status.ok()) << c.what;
    if (c.error) {
      EXPECT_EQ(status.message(), c.error) << c.what;
    }
    EXPECT_EQ(target.YMean, 99) << c.what;
    EXPECT_TRUE(target.Programs.empty()) << c.what;
  }
  core::json::Json missing = good;
  // Removing the member altogether is refused, just as a list of the wrong length is.
  missing.erase("steps");
  EXPECT_FALSE(GradientBoosting().UnmarshalJSON(missing).ok());
  EXPECT_FALSE(GradientBoosting().UnmarshalJSON(core::json::Json::array()).ok());
  // Lists written as null read as empty.
  core::json::Json nulls = good;
  // Only the two score lists are set to null here; they are records of the training and are not
  // needed to predict.
  nulls["val_scores"] = nullptr;
  nulls["train_scores"] = nullptr;
  EXPECT_TRUE(GradientBoosting().UnmarshalJSON(nulls).ok());
}

}  // namespace
