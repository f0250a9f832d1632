/*
 * Checks linear regression by gradient descent, from the arithmetic of a single step up to stored
 * models that are read back and asked for predictions. The first tests call the learner pieces
 * directly with hand-computed numbers: scaling, cost, descent, the cost pictures and prediction
 * that works in place. The family tests then go through TrainCandidates, which writes the best
 * candidate and its rate into the test's own models folder, and through PredictVanta, which opens
 * the model from that folder again. What a folder already holds changes the next training, so
 * tests that train repeatedly clear it or fill it on purpose. The last part repeats trainings on
 * one and two threads and demands identical results and console text.
 */
#include "families/lineargradient/lineargradient.h"

#include <cairo.h>
#include <fmt/printf.h>
#include <fontconfig/fontconfig.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console_dump.h"
#include "core/console_hold.h"
#include "core/json.h"
#include "core/numtext.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "families/familyio/familyio.h"
#include "data/random_draws.h"
#include "families/lineargradient/cost.h"
#include "families/lineargradient/cost_plot.h"
#include "families/lineargradient/gradient.h"
#include "families/lineargradient/learn.h"
#include "families/lineargradient/model_file.h"
#include "families/lineargradient/normalize.h"
#include "families/lineargradient/predict.h"
#include "modelfiles/sealed.h"
#include "support/family_fixture.h"
#include "support/predict_text.h"
#include "support/pool_training.h"

namespace lineargradient {
namespace {

// One row given as text through the family's Open verb.
algoutils::PredictionResult PredictVanta(const std::string& pk, const std::string& text, int usedeploy,
                                         const std::string& folder, const std::string& passphrase) {
  return familytest::PredictText(Open, pk, text, usedeploy, folder, passphrase);
}

using familytest::Data;
using familytest::LinearData;
using familytest::Rows;
using ::testing::HasSubstr;

// cairo and fontconfig keep their font caches for the life of the process;
// freeing them at the end keeps the leak checker's report to our own memory.
class CairoStaticData : public ::testing::Environment {
 public:
  void TearDown() override {
    // cairo's fonts hold on to fontconfig objects, so cairo has to let go of them before FcFini
    // shuts fontconfig down.
    cairo_debug_reset_static_data();
    FcFini();
  }
};
// The initializer registers the environment before main starts the tests, as googletest requires.
// googletest owns the object and deletes it; the pointer exists only so that the call runs.
const auto* const kCairoStaticData = ::testing::AddGlobalTestEnvironment(new CairoStaticData);

// The name comes from the file name of the csv path that Train passes: "/data/sales.csv" loses its
// folder and extension and gives "sales".
constexpr char kModel[] = "sales_jsonlgr";
constexpr char kParams[] = "sales_jsonlgr_.param";

// --- learner pieces --------------------------------------------------------

TEST(NormalizeTest, RangeRunsFromTheSmallerOfZeroAndTheMinimum) {
  // The range is the larger of zero and the maximum, less the true minimum. So 1, 3, 5 gives 5 - 1
  // = 4, while -5, -3 gives 0 - (-5) = 5 and not 2. A constant negative column therefore has a
  // range above zero and never reaches the zero-range rule of the next test.
  struct Case {
    const char* name;
    std::vector<double> column;
    double mean;
    double range;
  } cases[] = {
      {"positive values", {1, 3, 5}, 3, 5 - 1},
      {"negative values: maximum starts at 0", {-5, -3}, -4, 0 - (-5)},
      {"constant negative", {-2, -2, -2}, -2, 0 - (-2)},
      {"mixed signs", {-1, 4}, 1.5, 4 - (-1)},
  };
  for (const auto& c : cases) {
    Rows rows;
    for (double v : c.column) rows.push_back({v});
    // Normalize must hand back scaled rows of its own; the copy lets the last check show that the
    // caller's rows did not change.
    const Rows before = rows;
    auto n = lineargd::Normalize(rows);
    ASSERT_TRUE(n.ok()) << c.name;
    EXPECT_DOUBLE_EQ(n->means[0], c.mean) << c.name;
    EXPECT_DOUBLE_EQ(n->ranges[0], c.range) << c.name;
    for (size_t i = 0; i < rows.size(); ++i) {
      // With 1, 3, 5 the first value becomes (1 - 3) / 4 = -0.5.
      EXPECT_DOUBLE_EQ(n->rows[i][0], (c.column[i] - c.mean) / c.range) << c.name;
    }
    EXPECT_EQ(rows, before);
  }
}

// A constant column (range 0) scales by 1: all its values become 0.
TEST(NormalizeTest, ZeroRangeScalesByOne) {
  // Both sets have a first column whose maximum equals its minimum with zero counted in: 1 - 1 and
  // 0 - 0. Dividing by that range would give no usable number, hence the range of 1. Only the
  // first column is checked, as the second column of the first set does vary.
  for (const Rows& rows : {Rows{{1, 2}, {1, 3}}, Rows{{0}, {0}}}) {
    auto n = lineargd::Normalize(rows);
    ASSERT_TRUE(n.ok()) << n.message();
    EXPECT_EQ(n->ranges[0], 1);
    for (const auto& row : n->rows) EXPECT_EQ(row[0], 0);
  }
}

TEST(CostTest, HalfMeanSquaredError) {
  // h = 1 + 2x gives 3 and 5 against targets 3 and 6: errors 0 and -1.
  auto cost = lineargd::ComputeCost({{1}, {2}}, {3, 6}, {1, 2});
  ASSERT_TRUE(cost.ok());
  // The squared errors are summed and divided by twice the row count: 1 / 4 = 0.25.
  EXPECT_DOUBLE_EQ(*cost, (0.0 + 1.0) / (2 * 2));
  // A row without a target, and then a row of two values with parameters for just one, must come
  // back as errors.
  EXPECT_FALSE(lineargd::ComputeCost(lineargd::Rows{{1}}, {}, {1, 2}).ok());
  EXPECT_FALSE(lineargd::ComputeCost({{1, 2}}, {1}, {1, 2}).ok());
}

TEST(LinearGradientTest, OneStepUpdatesAllParametersFromTheSameSums) {
  // From theta = 0 the errors are -1 and -2: sums -3 (intercept) and
  // -1*1 + -2*2 = -5, each scaled by alpha / m = 0.1 / 2.
  auto theta = lineargd::LinearGradient({{1}, {2}}, {1, 2}, {0, 0}, 0.1, 1, false);
  ASSERT_TRUE(theta.ok());
  // Were the intercept stored first and used for the slope, the errors would already be -0.85 and
  // -1.85, and the slope would come out as 0.05 * 4.55 = 0.2275 instead of 0.25.
  EXPECT_DOUBLE_EQ((*theta)[0], 0.05 * 3);
  EXPECT_DOUBLE_EQ((*theta)[1], 0.05 * 5);
}

TEST(LinearGradientTest, ConvergesToTheLeastSquaresLine) {
  Rows x;
  std::vector<double> y;
  for (int i = 0; i < 10; ++i) {
    // The inputs run from -0.45 to 0.45 and average zero, so intercept and slope converge
    // independently. At rate 1.5 the intercept's error halves and changes sign at each step, and
    // the slope's shrinks by a factor of about 0.876, so 3000 steps leave nothing but rounding.
    x.push_back({i / 10.0 - 0.45});
    y.push_back(4 - 2 * x.back()[0]);
  }
  auto theta = lineargd::LinearGradient(x, y, {0, 0}, 1.5, 3000, false);
  ASSERT_TRUE(theta.ok());
  EXPECT_NEAR((*theta)[0], 4, 1e-9);
  EXPECT_NEAR((*theta)[1], -2, 1e-9);
}

TEST(LinearGradientTest, NoDataFails) {
  auto theta = lineargd::LinearGradient(lineargd::Rows{}, {}, {0}, 0.1, 5, false);
  ASSERT_FALSE(theta.ok());
  // The text is compared whole, trailing space included.
  EXPECT_EQ(theta.message(), "Lineargradient: Error no data ");
}

// The width and height stored in a PNG file's header.
std::pair<int, int> PngSize(const std::string& bytes) {
  // A PNG starts with an 8-byte signature, then a 4-byte length and a 4-byte chunk type, so the
  // width stands at byte 16 and the height at byte 20, and 24 bytes are enough to read both. The
  // -1 pair matches no real picture, so an empty or foreign file fails the comparison.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {-1, -1};
  auto be32 = [&](size_t at) {
    // Each byte goes through unsigned char because plain char may be signed: the height 189 is
    // byte 0xBD, which would turn negative and overwrite the higher bytes in the OR.
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

TEST(CostPlotTest, SwitchOnWritesBothPicturesTenByFiveCentimetres) {
  testsupport::TempDir dir;
  // The pictures are written to the working directory under fixed names. Declared after dir, this
  // object is destroyed first, so the folder is no longer in use when dir removes it.
  testsupport::ScopedCwd cwd(dir.path());
  auto theta = lineargd::LinearGradient({{0.1}, {0.5}, {-0.3}}, {1, 2, 0.5}, {0, 0}, 0.5, 60, true);
  ASSERT_TRUE(theta.ok()) << theta.message();

  // 10 cm x 5 cm at 96 dots per inch.
  const std::pair<int, int> expected = {static_cast<int>(std::lround(10 / 2.54 * 96)),
                                        static_cast<int>(std::lround(5 / 2.54 * 96))};
  // The expected size is 378 by 189 pixels, rounded from 377.95 and 188.98.
  EXPECT_EQ(PngSize(testsupport::ReadText(dir.File("cost.png"))), expected);
  EXPECT_EQ(PngSize(testsupport::ReadText(dir.File("size_cost_training.png"))), expected);
}

TEST(CostPlotTest, DataPlotOnlyForTwoParameters) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  // Two input columns and the intercept make three parameters. The data picture needs exactly one
  // input to draw against the target, so only the cost picture appears.
  ASSERT_TRUE(lineargd::LinearGradient({{0.1, 1}, {0.5, 2}}, {1, 2}, {0, 0, 0}, 0.5, 30, true).ok());
  EXPECT_TRUE(std::filesystem::exists(dir.File("cost.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("size_cost_training.png")));
}

TEST(CostPlotTest, SaveFailureIsAnErrorValue) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  std::filesystem::create_directory(dir.File("cost.png"));  // a folder cannot be replaced by the picture
  auto theta = lineargd::LinearGradient({{0.1}, {0.5}}, {1, 2}, {0, 0}, 0.5, 10, true);
  // The failed save comes back through the result of the descent itself, so a caller that switches
  // plotting on can lose a training to an unwritable folder.
  EXPECT_FALSE(theta.ok());
}

TEST(PredictSliceTest, ScalesInPlaceAndRestores) {
  Rows rows = {{1, 10}, {2, 20}, {3.3, -7}};
  const Rows before = rows;
  // The fields are the parameters with the intercept first, the column means, the column ranges
  // and the rows to predict. The first row gives 0.5 + 2 * (1 - 2) / 3 - (10 - 5) / 30 = -1/3.
  lineargd::PredictSlice model{{0.5, 2, -1}, {2, 5}, {3, 30}, &rows};
  ASSERT_EQ(model.PredictLength(), 3u);
  // Nothing receives until Predict has returned, so the queue needs a place for each row.
  lineargd::PredictionQueue queue(model.PredictLength());
  ASSERT_TRUE(model.Predict(queue, 1).ok());
  EXPECT_TRUE(queue.closed());
  for (size_t i = 0; i < before.size(); ++i) {
    const double expected = 0.5 + 2 * (before[i][0] - 2) / 3 - 1 * (before[i][1] - 5) / 30;
    EXPECT_NEAR(*queue.Receive(), expected, 1e-12);
    EXPECT_DOUBLE_EQ(*lineargd::PredictRow(model, before[i]), expected);
    // Rows are scaled in place and then scaled back. Dividing and multiplying can round, so they
    // are compared with a tolerance here.
    for (size_t j = 0; j < 2; ++j) EXPECT_NEAR(rows[i][j], before[i][j], 1e-12);
  }
  // A closed queue that has been emptied answers with no value instead of waiting for more.
  EXPECT_FALSE(queue.Receive().has_value());
}

TEST(PredictSliceTest, QueueWithoutRoomFailsAndLeavesRowsAlone) {
  Rows rows = {{1}, {2}};
  const Rows before = rows;
  lineargd::PredictSlice model{{0, 1}, {1}, {2}, &rows};
  // One place for two predictions, and nobody receiving: Predict has to give up rather than wait,
  // and it must still scale the rows back on that path.
  lineargd::PredictionQueue queue(1);
  EXPECT_FALSE(model.Predict(queue, 1).ok());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(rows[i][0], before[i][0], 1e-12);
}

TEST(LearnTest, ConfigurationTextListsFieldsInOrder) {
  lineargd::LearnConfiguration config{"", "", 1.25, 800, false, "sales", 3, 1};
  // The two spaces after the brace are the separators that follow the two empty leading strings.
  EXPECT_EQ(lineargd::ConfigurationText(config), "{  1.25 800 false sales 3 1}");
}

// --- family ----------------------------------------------------------------

class LinearGradientFamilyTest : public familytest::FamilyTest {
 protected:
  TrainingOutcome Train(const Data& train, const Data& test, int modelruns) {
    return TrainCandidates(train.x, train.y, test.x, test.y, "/data/sales.csv", "y", modelruns, 1, 0.5,
                            Folder(), familytest::kPassphrase);
  }
};

TEST_F(LinearGradientFamilyTest, FirstRunStartsAtOnePointTwoAndStoresTheBest) {
  const auto outcome = Train(LinearData(40, 0.5, 1), LinearData(12, 0.5, 2), 4);
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  EXPECT_EQ(outcome.result.model_name, kModel);
  ASSERT_EQ(outcome.candidates.size(), 4u);
  int at_first_rate = 0;
  for (size_t i = 0; i < outcome.candidates.size(); ++i) {
    const double alpha = outcome.candidates[i].alpha;
    // Candidates come back sorted by accuracy, not in the order tried, so the first-run rate may
    // stand at any index and is counted instead of looked up.
    if (alpha == kFirstRunAlpha) ++at_first_rate;
    EXPECT_GE(alpha, 0.24);
    EXPECT_LT(alpha, 1.8);
    if (i > 0) {
      EXPECT_GE(outcome.candidates[i - 1].accuracy, outcome.candidates[i].accuracy);
    }
  }
  EXPECT_GE(at_first_rate, 1);
  const Candidate& best = outcome.candidates.front();
  EXPECT_EQ(outcome.result.accuracy, best.accuracy);
  EXPECT_GT(best.accuracy, 0.9);
  // The rate and score are stored with three decimals, so a later run replays the rounded rate.
  EXPECT_EQ(Read(kParams), fmt::sprintf("alpha,%.3f,mape,%.3f", best.alpha, best.accuracy));
}

// On noisy data the first sub-model (learning rate 1.2, no draw involved)
// scores about as well as the true line and far better than the training
// mean; the best can only be better.
TEST_F(LinearGradientFamilyTest, NoisyLinearDataScoresLikeTheTrueLineAndBeatsTheMean) {
  const Data train = LinearData(40, 3.0, 21), test = LinearData(12, 3.0, 22);
  const familytest::Bars bars =
      familytest::KnownBars(train, test, [](const std::vector<double>& r) { return 3 * r[0] + 2 * r[1] + 7; });
  const auto outcome = Train(train, test, 1);
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  EXPECT_GT(outcome.result.accuracy, bars.truth - familytest::kTruthMargin) << "true line " << bars.truth;
  EXPECT_GT(outcome.result.accuracy, bars.mean + familytest::kMeanMargin) << "mean " << bars.mean;
}

TEST_F(LinearGradientFamilyTest, StoredModelPredictsWhatTheTrainedOneDid) {
  const Data test = LinearData(12, 0.5, 4);
  const auto outcome = Train(LinearData(40, 0.5, 3), test, 2);
  ASSERT_TRUE(outcome.result.error.ok());
  const auto& best = outcome.candidates.front().model;
  for (const auto& row : test.x) {
    // The text must carry each input in full, since the prediction is compared to within a few
    // units in the last place with one made from the original doubles.
    const auto predicted = PredictVanta(kModel, core::FormatV(row[0]) + "," + core::FormatV(row[1]), 0,
                                        Folder(), familytest::kPassphrase);
    ASSERT_TRUE(predicted.error.ok()) << predicted.error.message();
    EXPECT_DOUBLE_EQ(predicted.prediction, *lineargd::PredictRow(best, row));
  }
  auto stored = ReadModel(File(kModel), "pass-word");
  ASSERT_TRUE(stored.ok());
  // Exact equality: writing the model as JSON and reading it back must not lose a bit.
  EXPECT_EQ(stored->Theta, best.Theta);
  EXPECT_EQ(stored->M, best.M);
  EXPECT_EQ(stored->S, best.S);
}

TEST_F(LinearGradientFamilyTest, ModelFileIsIndentedJsonInKeyOrder) {
  // The rows pointer is null because a stored model holds only parameters, means and ranges.
  lineargd::PredictSlice model{{1, 2}, {3}, {4}, nullptr};
  ASSERT_TRUE(WriteModel(File(kModel), model, "pass-word").ok());
  auto plain = modelfiles::DecryptFile(File(kModel), "pass-word");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, "{\n \"Theta\": [\n  1,\n  2\n ],\n \"M\": [\n  3\n ],\n \"S\": [\n  4\n ]\n}");
}

TEST_F(LinearGradientFamilyTest, CallersTestRowsAreUnchanged) {
  const Data test = LinearData(12, 0.5, 6);
  const Rows before = test.x;
  ASSERT_TRUE(Train(LinearData(40, 0.5, 5), test, 3).result.error.ok());
  // Prediction scales rows in place and restores them only up to rounding, so training has to work
  // on a copy of its own; exact equality would expose a round trip on the caller's rows.
  EXPECT_EQ(test.x, before);
}

// A constant column, positive, zero or negative, takes nothing away from
// what the other columns teach: the family trains and stores its model, and
// the stored model predicts the constant's rows.
TEST_F(LinearGradientFamilyTest, ConstantColumnsTrainLikeAnyOther) {
  // 4 and 0 give a range of zero, which is replaced by 1, while -4 gives a range of 4. In each
  // case the scaled column is all zeros.
  for (const double constant : {4.0, 0.0, -4.0}) {
    SCOPED_TRACE(constant);
    Data train = LinearData(30, 0, 7);
    Data test = LinearData(10, 0, 8);
    for (auto& row : train.x) row[1] = constant;
    for (auto& row : test.x) row[1] = constant;
    // The targets are rebuilt because LinearData computed them from the second column's old
    // values.
    for (size_t i = 0; i < train.y.size(); ++i) train.y[i] = 3 * train.x[i][0] + 7;
    for (size_t i = 0; i < test.y.size(); ++i) test.y[i] = 3 * test.x[i][0] + 7;
    testing::internal::CaptureStdout();
    const auto trained = Train(train, test, 2);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(trained.result.error.ok()) << trained.result.error.message();
    EXPECT_GT(trained.result.accuracy, 0.9);
    EXPECT_THAT(out, ::testing::Not(HasSubstr("Error no data")));
    ASSERT_TRUE(Exists(kModel));
    const auto predicted = PredictVanta(kModel, "5," + core::FormatV(constant), 0, Folder(), familytest::kPassphrase);
    ASSERT_TRUE(predicted.error.ok()) << predicted.error.message();
    // The expected value is 3 * 5 + 7 = 22; the constant adds nothing.
    EXPECT_NEAR(predicted.prediction, 22, 2);
    // Without the removal the next constant would find a stored model and rate and would no longer
    // be a first run.
    std::filesystem::remove(File(kModel));
    std::filesystem::remove(File(kParams));
  }
}

TEST_F(LinearGradientFamilyTest, TwoTestRowsStoreNothing) {
  const auto outcome = Train(LinearData(30, 0.5, 9), LinearData(2, 0.5, 10), 3);
  ASSERT_TRUE(outcome.result.error.ok());
  // Two test rows are too few for an accuracy, which is not an error, but a candidate without a
  // score must never be stored.
  for (const auto& s : outcome.candidates) EXPECT_EQ(s.accuracy, algoutils::kNoAccuracy);
  EXPECT_EQ(outcome.result.accuracy, algoutils::kNoAccuracy);
  EXPECT_FALSE(Exists(kModel));
  EXPECT_FALSE(Exists(kParams));
}

TEST_F(LinearGradientFamilyTest, StoredRateIsReplayedAndBetterStoredModelKept) {
  // A stored model that is exact for y = 3a + 2b + 7 (means 5 and 3, ranges 1):
  // its fresh score on noise-free test rows beats every slow descent below.
  const lineargd::PredictSlice exact{{28, 3, 2}, {5, 3}, {1, 1}, nullptr};
  ASSERT_TRUE(WriteModel(File(kModel), exact, "pass-word").ok());
  const std::string sealed = Read(kModel);
  // The low claimed score matters: if it were believed, a candidate scoring above 0.100 would
  // replace the exact model. The tiny rate keeps the new candidates below 0.99.
  testsupport::WriteText(File(kParams), "alpha,0.002,mape,0.100");
  testing::internal::CaptureStdout();
  const auto outcome = Train(LinearData(30, 0.5, 11), LinearData(10, 0, 12), 5);
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(outcome.result.error.ok());
  // The sub-models come back sorted by score; their console lines show the
  // order they were tried in, and the stored rate went first.
  const size_t first = console.find("Sub-Model 1 - ");
  ASSERT_NE(first, std::string::npos) << console;
  EXPECT_THAT(console.substr(first, console.find('\n', first) - first), ::testing::EndsWith("(alpha=0.00200)"));
  int at_stored_rate = 0;
  for (const auto& s : outcome.candidates) {
    if (s.alpha == 0.002) ++at_stored_rate;
    EXPECT_GE(s.alpha, 0.001);
    EXPECT_LT(s.alpha, 0.003);
    EXPECT_LT(s.accuracy, 0.99);
  }
  EXPECT_GE(at_stored_rate, 1);
  // The stored model's fresh score, not the 0.100 its parameter file claims.
  EXPECT_NEAR(outcome.result.accuracy, 1.0, 1e-9);
  EXPECT_EQ(outcome.result.model_name, kModel);
  EXPECT_EQ(Read(kParams), "alpha,0.002,mape,0.100");
  EXPECT_EQ(Read(kModel), sealed);
}

TEST_F(LinearGradientFamilyTest, BetterScoreReplacesStoredValues) {
  // There is a parameter file but no model, so the rate 0.6 is replayed and the single candidate
  // has no stored model to beat.
  testsupport::WriteText(File(kParams), "alpha,0.600,mape,0.100");
  const auto outcome = Train(LinearData(30, 0.5, 13), LinearData(10, 0.5, 14), 1);
  ASSERT_TRUE(outcome.result.error.ok());
  ASSERT_EQ(outcome.candidates.size(), 1u);
  EXPECT_EQ(outcome.candidates[0].alpha, 0.6);
  EXPECT_EQ(Read(kParams), fmt::sprintf("alpha,0.600,mape,%.3f", outcome.result.accuracy));
  EXPECT_TRUE(Exists(kModel));
}

TEST_F(LinearGradientFamilyTest, EmptyDataGivesMinusOneWithoutError) {
  const Data good = LinearData(10, 0.5, 15);
  // No training rows, no test rows, and rows with no targets at all count as empty and give -1
  // quietly. A partial mismatch, such as ten rows with two targets, is an error in the next test.
  for (const auto& [train, test] :
       {std::pair{Data{}, good}, std::pair{good, Data{}}, std::pair{Data{good.x, {}}, good}}) {
    const auto outcome = Train(train, test, 1);
    EXPECT_TRUE(outcome.result.error.ok());
    EXPECT_EQ(outcome.result.accuracy, -1);
    EXPECT_EQ(outcome.result.model_name, "");
  }
}

TEST_F(LinearGradientFamilyTest, MalformedInputIsAnError) {
  const Data good = LinearData(10, 0.5, 16);
  Data ragged = good;
  ragged.x[2].pop_back();
  EXPECT_FALSE(Train(good, good, 0).result.error.ok());
  EXPECT_FALSE(Train(ragged, good, 1).result.error.ok());
  EXPECT_FALSE(Train(good, ragged, 1).result.error.ok());
  EXPECT_FALSE(Train(good, Data{good.x, {1, 2}}, 1).result.error.ok());

  // A parameter file that cannot be read is a first run: the best is stored.
  for (const char* line : {"alpha,0.8", "", "alpha,x,mape,0.5"}) {
    // The model stored in the previous round would otherwise compete with the new one, and if it
    // were kept the parameter file might stay unreadable. On the first round there is nothing to
    // remove, which is no error.
    std::filesystem::remove(File(kModel));
    testsupport::WriteText(File(kParams), line);
    const auto outcome = Train(good, good, 1);
    EXPECT_TRUE(outcome.result.error.ok()) << line;
    ASSERT_EQ(outcome.candidates.size(), 1u) << line;
    EXPECT_EQ(outcome.candidates[0].alpha, 1.2) << line;
    EXPECT_EQ(Read(kParams), fmt::sprintf("alpha,1.200,mape,%.3f", outcome.result.accuracy)) << line;
    EXPECT_TRUE(Exists(kModel)) << line;
  }
}

TEST_F(LinearGradientFamilyTest, UnwritableModelsFolderIsAnError) {
  const Data data = LinearData(20, 0.5, 17);
  // The folder named here is never created, so training succeeds up to the point of storing its
  // model.
  const auto result = lineargradient::TrainCandidates(data.x, data.y, data.x, data.y, "sales.csv", "y", 1, 1, 0.5,
                                                        File("missing"), familytest::kPassphrase).result;
  EXPECT_EQ(result.error.message(), "Error: Cannot write algorithm - lineargradient");
  EXPECT_EQ(result.accuracy, -1);
}

TEST_F(LinearGradientFamilyTest, DamagedOrMalformedModelFileIsRefused) {
  lineargd::PredictSlice model{{1, 2}, {3}, {4}, nullptr};
  ASSERT_TRUE(WriteModel(File(kModel), model, "pass-word").ok());
  // The intact file has to work first, giving 1 + 2 * (7 - 3) / 4 = 3, so that the refusal below
  // can only come from the flipped byte.
  ASSERT_TRUE(PredictVanta(kModel, "7", 0, Folder(), familytest::kPassphrase).error.ok());
  EXPECT_DOUBLE_EQ(PredictVanta(kModel, "7", 0, Folder(), familytest::kPassphrase).prediction,
                   1 + 2 * (7 - 3) / 4.0);
  Damage(kModel);
  EXPECT_FALSE(PredictVanta(kModel, "7", 0, Folder(), familytest::kPassphrase).error.ok());

  // Each text is sealed with the right passphrase, so it decrypts and must be refused for its
  // content: parameters that are no list, two means for one slope, missing means, and an array in
  // place of an object.
  const char* texts[] = {
      R"({"Theta":"x","M":[3],"S":[4]})",
      R"({"Theta":[1,2],"M":[3,1],"S":[4]})",
      R"({"Theta":[1,2],"S":[4]})",
      R"([1,2])",
  };
  for (const char* text : texts) {
    ASSERT_TRUE(modelfiles::EncryptFile(File(kModel), text, "pass-word").ok());
    const auto result = PredictVanta(kModel, "7", 0, Folder(), familytest::kPassphrase);
    EXPECT_FALSE(result.error.ok()) << text;
    EXPECT_EQ(result.prediction, -1) << text;
  }
}

TEST_F(LinearGradientFamilyTest, InputWidthMustMatchTheModel) {
  lineargd::PredictSlice model{{1, 2, 3}, {0, 0}, {1, 1}, nullptr};
  ASSERT_TRUE(WriteModel(File(kModel), model, "pass-word").ok());
  // With means 0 and ranges 1 the inputs pass unscaled: 1 + 2 + 3 = 6. Three parameters mean two
  // inputs, so one or three values are refused.
  EXPECT_DOUBLE_EQ(PredictVanta(kModel, "1,1", 0, Folder(), familytest::kPassphrase).prediction, 6);
  EXPECT_FALSE(PredictVanta(kModel, "1", 0, Folder(), familytest::kPassphrase).error.ok());
  EXPECT_FALSE(PredictVanta(kModel, "1,1,1", 0, Folder(), familytest::kPassphrase).error.ok());
}

}  // namespace
}  // namespace lineargradient

namespace lineargradient {
namespace {

// --- on the worker pool ----------------------------------------------------

// The lines of console that start with prefix, in order.
std::vector<std::string> LinesStarting(const std::string& console, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < console.size()) {
    const size_t end = console.find('\n', at);
    const std::string line = console.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Searching backwards from position 0 can match only at the start, so a prefix in the middle
    // of a line does not count.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    // A last line without a line end is still kept, while a closing line end adds no empty line:
    // "a\nb" and "a\nb\n" both give two lines.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// SetUp and TearDown both replace the base versions without calling them, and they belong
// together: the base TearDown alone would write a passphrase that was never saved into the global
// setting. Trainings here receive the passphrase as an argument.
class LinearGradientPoolTest : public LinearGradientFamilyTest {
 protected:
  void SetUp() override { console::SetQuietSetting(""); }
  void TearDown() override { core::workers::SetThreadCount(0); }

  familytest::PoolTrained TrainOn(unsigned threads, const Data& train, const Data& test, int modelruns) {
    return familytest::TrainOnThreads(threads, 31, File(kModel), File(kParams), familytest::kPassphrase, [&] {
      TrainingOutcome outcome = Train(train, test, modelruns);
      // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
      // has to return the texts.
      EXPECT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
      std::vector<std::string> texts;
      for (const Candidate& s : outcome.candidates) {
        // Hexadecimal floating point prints each double exactly, so equal texts mean equal bits;
        // decimal output could hide a small difference between thread counts.
        std::string text = fmt::sprintf("%a %a", s.alpha, s.accuracy);
        for (double w : s.model.Theta) text += fmt::sprintf(" %a", w);
        texts.push_back(text);
      }
      return texts;
    });
  }
};

TEST_F(LinearGradientPoolTest, TwoThreadsTrainAndPrintWhatOneThreadDoes) {
  const Data train = LinearData(40, 0.5, 41), test = LinearData(12, 0.5, 42);
  const familytest::PoolTrained one = TrainOn(1, train, test, 6);
  const familytest::PoolTrained two = TrainOn(2, train, test, 6);
  // The counts and the non-empty model make sure that the comparisons below do not pass on two
  // empty results.
  ASSERT_EQ(one.candidates.size(), 6u);
  EXPECT_FALSE(one.model.empty());
  EXPECT_EQ(LinesStarting(one.console, "Sub-Model ").size(), 6u);
  EXPECT_EQ(one.console, two.console);
  EXPECT_EQ(one.candidates, two.candidates);
  EXPECT_EQ(one.model, two.model);
  EXPECT_EQ(one.params, two.params);
}

// Each sub-model predicts the test rows in place and restores them only up
// to rounding: the next one predicts them as the one before left them, on
// any number of threads.
TEST_F(LinearGradientPoolTest, EachSubModelPredictsTheRowsAsTheOneBeforeLeftThem) {
  const Data train = LinearData(40, 0.5, 43), test = LinearData(12, 0.5, 44);
  const auto scaling = lineargd::Normalize(train.x);
  ASSERT_TRUE(scaling.ok());
  std::vector<std::string> expected;
  Rows rows = test.x;
  for (int k = 0; k < 4; ++k) {
    // The text is taken before the round trip, so the first entry shows the untouched rows and
    // entry k the rows after k round trips. The rows carry over between rounds, letting the
    // rounding add up as it does in training.
    expected.push_back("xtest=" + familyio::RowsText(rows));
    lineargd::ScaleRows(rows, scaling->means, scaling->ranges);
    lineargd::RestoreRows(rows, scaling->means, scaling->ranges);
  }
  // If scaling and restoring happened to return the same numbers, the test could not tell a
  // chained run from one that starts each sub-model on fresh rows.
  ASSERT_NE(expected[0], expected[1]) << "these rows come back from a round trip unchanged; the check needs others";
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(LinesStarting(TrainOn(threads, train, test, 4).console, "xtest="), expected);
  }
}

// A constant column once failed the first sub-model and so the whole family;
// now every sub-model is drawn, tried and printed, on the pool as in order.
TEST_F(LinearGradientPoolTest, ConstantColumnTriesEverySubModel) {
  Data train = LinearData(30, 0.5, 45);
  for (auto& row : train.x) row[1] = 4;
  const familytest::PoolTrained one = TrainOn(1, train, LinearData(10, 0.5, 46), 5);
  const familytest::PoolTrained two = TrainOn(2, train, LinearData(10, 0.5, 46), 5);
  // One configuration line for each of the five requested sub-models shows that none was dropped
  // after the first.
  EXPECT_EQ(LinesStarting(two.console, "Config=").size(), 5u);
  EXPECT_TRUE(LinesStarting(two.console, "Error: Lineargradient: Error no data").empty());
  EXPECT_EQ(two.candidates.size(), 5u);
  EXPECT_EQ(one.console, two.console);
}

}  // namespace
}  // namespace lineargradient
