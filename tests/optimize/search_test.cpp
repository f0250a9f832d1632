/*
 * Checks how lists of candidate points become input texts, get scored by a model and are reduced
 * to one best point. A scorer asks its factory for a row predictor, and most tests supply a fake
 * one that answers from a table or a fixed sequence, so no model file is needed. The first stage
 * skips a prediction that fails, while the refinement stage gives up on it. Two tests cover
 * instead the real factory with a stored network and the mapping from model names to families.
 */
#include "optimize/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "families/neuraltarn/model_file.h"
#include "nn/cortex/neural.h"
#include "support/temp_dir.h"

namespace tarnoptimize {
namespace {

// A scorer whose predictions come from a table of input texts; rows not in
// the table fail.
class TableScorer {
 public:
  // Both lambdas hold this, so a copied or moved object would leave its scorer reading the table
  // of the first one.
  explicit TableScorer(std::map<std::string, double> table, std::string model = "m_jsonlgt", double ymean = -999,
                       double ystd = -999)
      : table_(std::move(table)),
        scorer_(std::move(model), 0, "./models", ymean, ystd,
                [this](const families::FamilyEntry&, const std::string&, int, const std::string&) {
                  return RowPredictor([this](const std::string& inputs) -> algoutils::PredictionResult {
                    auto it = table_.find(inputs);
                    if (it == table_.end()) return {core::Error("no row " + inputs), -1};
                    return {core::Status::Ok(), it->second};
                  });
                }) {}
  const CandidateScorer& scorer() const { return scorer_; }

 private:
  // Declared ahead of scorer_ because members are built in this order and destroyed in reverse, so
  // the table outlives the scorer that looks rows up in it.
  std::map<std::string, double> table_;
  CandidateScorer scorer_;
};

TEST(InputText, ThreeDecimalsPerVariableJoinedByCommas) {
  // One inner list per variable; the index takes the same position from each, so index 0 pairs
  // 1.23456 with -0.0004. The sign survives rounding, which gives -0.000.
  const std::vector<std::vector<double>> lists = {{1.23456, 2}, {-0.0004, 1e3}};
  EXPECT_EQ(InputText(lists, 0), "1.235,-0.000");
  EXPECT_EQ(InputText(lists, 1), "2.000,1000.000");
  EXPECT_EQ(CandidateCount(lists), 2u);
  // The shortest list sets the count, here 1 out of 3 and 1, so no index runs past a variable's
  // values.
  EXPECT_EQ(CandidateCount({{1, 2, 3}, {1}}), 1u);
  EXPECT_EQ(CandidateCount({}), 0u);
}

TEST(BestOfCandidates, NumericOrderFailuresSkipped) {
  // Logistic predictions are not checked, so the table's values come through
  // rounded to three decimals; 4.000 has no row and fails.
  TableScorer table({{"1.000", 10.2}, {"2.000", 9.5}, {"3.000", 9.5004}, {"5.000", 10.2}, {"6.000", -1}});
  auto lowest = BestOfCandidates({{1, 2, 3, 4, 5, 6}}, 1, table.scorer()).best;
  ASSERT_TRUE(lowest.has_value());
  EXPECT_EQ(lowest->inputs, "6.000");
  EXPECT_EQ(lowest->prediction_text, "-1.000");
  EXPECT_EQ(lowest->prediction, -1);
  // 9.5 orders before 10.2 (by number, not by text).
  EXPECT_EQ(BestOfCandidates({{1, 2}}, 1, table.scorer()).best->inputs, "2.000");
  EXPECT_EQ(BestOfCandidates({{1, 2}}, 0, table.scorer()).best->inputs, "1.000");
  // Only failures: nothing.
  EXPECT_FALSE(BestOfCandidates({{4, 4}}, 1, table.scorer()).best.has_value());
  EXPECT_FALSE(BestOfCandidates({}, 1, table.scorer()).best.has_value());
}

TEST(BestCandidate, EqualPredictionsKeepGenerationOrder) {
  // Ordered stably, 9.5 (points 1, 2) comes before 10.2 (points 0, 3): the
  // minimum is the first 9.5, the maximum the last 10.2.
  const double predictions[] = {10.2, 9.5, 9.5, 10.2};
  for (int ismin : {1, 0, 2}) {
    BestCandidate best(ismin);
    EXPECT_TRUE(best.empty());
    // Offer takes the point's position along with its prediction, and index() gives back the
    // position of the one kept.
    for (size_t i = 0; i < 4; ++i) best.Offer(predictions[i], i);
    EXPECT_EQ(best.index(), ismin == 1 ? 1u : 3u) << ismin;
    EXPECT_EQ(best.prediction(), ismin == 1 ? 9.5 : 10.2);
  }
}

TEST(BestOfCandidates, UnorderablePredictionsAreSkipped) {
  // NaN compares false with every number, so once kept as the best it might never be beaten; it is
  // offered first for that reason. Infinity would win when maximising.
  TableScorer table({{"1.000", std::nan("")}, {"2.000", 3}, {"3.000", std::numeric_limits<double>::infinity()}});
  EXPECT_EQ(BestOfCandidates({{1, 2, 3}}, 1, table.scorer()).best->inputs, "2.000");
  EXPECT_EQ(BestOfCandidates({{1, 2, 3}}, 0, table.scorer()).best->inputs, "2.000");
}

TEST(BestOfCandidates, UnknownModelSuffixPredictsMinus999Everywhere) {
  int calls = 0;
  // The suffix matches no family, so no row predictor runs and each point gets -999. The mean of
  // 50 and spread of 10 do not replace it, although -999 is far outside their band.
  CandidateScorer scorer("m_jsonzzz", 0, "./models", 50, 10,
                         [&calls](const families::FamilyEntry&, const std::string&, int, const std::string&) {
                           return RowPredictor([&calls](const std::string&) -> algoutils::PredictionResult {
                             ++calls;
                             return {core::Status::Ok(), 1};
                           });
                         });
  auto best = BestOfCandidates({{1, 2, 3}, {4, 5, 6}}, 1, scorer).best;
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->prediction_text, "-999.000");
  EXPECT_EQ(best->inputs, "1.000,4.000");  // all equal: the first point
  EXPECT_EQ(calls, 0);
}

TEST(Dovantapredict, RegressionPredictionsAreRoundedAndChecked) {
  // Raw values in the order the predictor hands them out. 66 and 35 are outside 38 .. 62 yet
  // stand, since the accepted range is a tenth wider at each end: 38 * 0.9 = 34.2 and 62 * 1.1 =
  // 68.2. 80 is beyond that and becomes the mean, 50.
  const double raw[] = {55.0004, 80, 66, 35, 151, 0.0005, -52};
  const double expected[] = {55, 50, 66, 35, 50, 50, 50};  // mean 50, spread 10: bounds 38 .. 62
  const bool replaced[] = {false, true, false, false, true, true, true};
  // Moves on with each predictor call, so raw and expected stay in step only while one
  // dovantapredict makes exactly one call.
  size_t next = 0;
  CandidateScorer scorer("m_jsonlrg", 0, "./models", 50, 10,
                         [&](const families::FamilyEntry& family, const std::string&, int, const std::string&) {
                           EXPECT_EQ(&family, &families::kLinear);
                           return RowPredictor([&](const std::string&) -> algoutils::PredictionResult {
                             return {core::Status::Ok(), raw[next++]};
                           });
                         });
  for (size_t i = 0; i < std::size(expected); ++i) {
    const CandidatePrediction predicted = scorer.dovantapredict("1");
    EXPECT_EQ(predicted.prediction, expected[i]) << raw[i];
    EXPECT_EQ(predicted.implausible, replaced[i]) << raw[i];
  }
}

// The target mean stands in for an implausible prediction; scored, it would
// beat every real prediction below it when maximising and every one above it
// when minimising. Mean 50, spread 10: predictions from 34.2 to 68.2 stand.
TEST(BothStages, SkipPredictionsThePlausibilityCheckReplaced) {
  const std::map<std::string, double> table = {
      {"1.000", 40}, {"2.000", 80}, {"3.000", 45},  // below the mean, and one replaced
      {"4.000", 58}, {"5.000", 20}, {"6.000", 55},  // above the mean, and one replaced
      {"7.000", 151}, {"8.000", 10},                // replaced only
  };
  TableScorer table_scorer(table, "m_jsonlrg", 50, 10);
  struct Case {
    std::vector<double> points;
    int ismin;
    const char* best;  // nullptr: no point remains
    size_t implausible;
  };
  // Points 1, 2, 3 predict 40, 80 and 45. 80 is replaced by 50, which would win the maximisation
  // if it were scored, so the answer has to be 45 at 3.000. The second case mirrors this: 20
  // becomes 50 and would undercut 55.
  const Case cases[] = {
      {{1, 2, 3}, 0, "3.000", 1},
      {{4, 5, 6}, 1, "6.000", 1},
      {{7, 8}, 0, nullptr, 2},
      {{7, 8}, 1, nullptr, 2},
  };
  for (const Case& c : cases) {
    for (bool refinement : {false, true}) {
      const StageResult stage = refinement ? epsilonoptimizemain({c.points}, c.ismin, table_scorer.scorer())
                                           : BestOfCandidates({c.points}, c.ismin, table_scorer.scorer());
      SCOPED_TRACE(std::string(refinement ? "refinement " : "first stage ") + std::to_string(c.ismin));
      // A replaced prediction is counted but is no failure, even in the refinement stage, which a
      // failed row would end.
      EXPECT_FALSE(stage.failed);
      EXPECT_EQ(stage.implausible, c.implausible);
      if (c.best == nullptr) {
        EXPECT_FALSE(stage.best.has_value());
      } else {
        ASSERT_TRUE(stage.best.has_value());
        EXPECT_EQ(stage.best->inputs, c.best);
        EXPECT_EQ(stage.best->prediction, table.at(c.best));
      }
    }
  }
}

TEST(Dovantapredict, FamilyErrorGivesMinus999AndTheError) {
  CandidateScorer scorer("m_jsonrdg", 0, "./models", 50, 10,
                         [](const families::FamilyEntry&, const std::string&, int, const std::string&) {
                           return RowPredictor([](const std::string&) -> algoutils::PredictionResult {
                             return {core::Error("model file damaged"), 3};
                           });
                         });
  const CandidatePrediction r = scorer.dovantapredict("1");
  EXPECT_EQ(r.error.message(), "model file damaged");
  EXPECT_EQ(r.prediction, -999);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// One request predicts up to 70 000 rows; a network that printed its row and
// itself for each would flood the console.
TEST(DispatchPredictorFactory, NetworkPrintsItselfForTheFirstRowOnly) {
  testsupport::TempDir dir;
  cortex::Config config;
  config.Inputs = 2;
  config.Layout = {2, 3, 1};
  config.Activation = cortex::ActivationSigmoid;
  config.Mode = cortex::ModeBinary;
  config.Weight = [] { return 0.25; };
  config.Bias = true;
  auto net = cortex::NewNeural(config);
  ASSERT_TRUE(net.ok()) << net.message();
  ASSERT_TRUE(neuraltarn::writeProgram(dir.File("m_jsonnn"), *net, "optimize-pass").ok());

  // One predictor serves all three rows, which is where printing once has to hold. It is made
  // before the capture starts, so the text counted comes from the row calls.
  RowPredictor predict =
      DispatchPredictorFactory("optimize-pass")(families::kNeural, "m_jsonnn", 0, dir.path().string());
  testing::internal::CaptureStdout();
  for (const char* row : {"1.000,2.000", "3.000,4.000", "5.000,6.000"}) EXPECT_TRUE(predict(row).error.ok());
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(console, "NN XTEST= "), 1u) << console;
  EXPECT_EQ(Occurrences(console, "NN MODEL= "), 1u) << console;
}

TEST(FamilyForOptimizer, SuffixesInTheOptimizersOrder) {
  using namespace families;
  struct Case {
    const char* name;
    const FamilyEntry* family;
  };
  // A suffix counts anywhere in the name, and the earlier family in the optimizer's order wins:
  // a_jsonnn_jsonlrg ends in the linear suffix but is neural. A bare _json names no family.
  const Case cases[] = {
      {"s_jsongp", &kSymreg},         {"s_jsongb", &kBoosting}, {"s_jsonlgt", &kLogistic},
      {"s_jsonlgr", &kLinearGradient}, {"s_jsonnn", &kNeural},   {"s_jsonrdg", &kRidge},
      {"s_jsonlrg", &kLinear},        {"s_json", nullptr},      {"a_jsonnn_jsonlrg", &kNeural},
  };
  for (const Case& c : cases) EXPECT_EQ(FamilyForOptimizer(c.name), c.family) << c.name;
}

TEST(Epsilonoptimizemain, AFailedPredictionEndsTheStageWithNothing) {
  TableScorer table({{"1.000", 4}, {"3.000", 2}}, "m_jsonlgt");
  // 2.000 has no row. The first stage would skip it and return 3.000, but here one failure
  // discards the points already scored as well.
  const StageResult failed = epsilonoptimizemain({{1, 2, 3}}, 1, table.scorer());
  EXPECT_TRUE(failed.failed);
  EXPECT_FALSE(failed.best.has_value());
  auto best = epsilonoptimizemain({{1, 3}}, 1, table.scorer()).best;
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->inputs, "3.000");
  EXPECT_EQ(epsilonoptimizemain({{1, 3}}, 0, table.scorer()).best->inputs, "1.000");
  EXPECT_FALSE(epsilonoptimizemain({}, 1, table.scorer()).best.has_value());
}

}  // namespace
}  // namespace tarnoptimize
