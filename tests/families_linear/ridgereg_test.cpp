/*
 * Checks ridge regression from the linear algebra up to the family's training and prediction
 * entries. The first tests call the solver and the vector JSON directly. The rest use a fixture
 * whose folder can hold an encrypted model and a plain params line with a penalty and a score.
 * Training looks at both files, tries candidate penalties and may replace the files, so what a
 * test stores before Train decides the path it takes. The last test compares whole trainings on
 * one and two threads.
 */
#include "families/ridgereg/ridgereg.h"

#include <fmt/printf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console_hold.h"
#include "core/numtext.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "families/ridgereg/model_file.h"
#include "families/ridgereg/ridge_regression.h"
#include "families/ridgereg/vector_json.h"
#include "modelfiles/sealed.h"
#include "support/family_fixture.h"
#include "support/predict_text.h"
#include "support/pool_training.h"

namespace ridgereg {
namespace {

// One row given as text through the family's Open verb.
algoutils::PredictionResult PredictVanta(const std::string& pk, const std::string& text, int usedeploy,
                                         const std::string& folder, const std::string& passphrase) {
  return familytest::PredictText(Open, pk, text, usedeploy, folder, passphrase);
}

using familytest::Data;
using familytest::LinearData;
using familytest::Rows;

// Training on /data/sales.csv has to report this name, so it changes together with the path that
// Train passes.
constexpr char kModel[] = "sales_jsonrdg";
constexpr char kParams[] = "sales_jsonrdg_.param";

// The width comes from the first row: rows must not be empty, a longer row would write outside the
// matrix, and a shorter one would leave entries unset.
Eigen::MatrixXd Matrix(const Rows& rows) {
  Eigen::MatrixXd m(rows.size(), rows.front().size());
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < rows[i].size(); ++j) m(i, j) = rows[i][j];
  return m;
}

// y = 3a + 2b without intercept, with noise.
Data NoInterceptData(int n, double noise, uint64_t seed) {
  Data d = LinearData(n, noise, seed);
  // Takes the constant term out of LinearData's targets, because the model has one weight per
  // column and nothing to hold an intercept.
  for (double& v : d.y) v -= 7;
  return d;
}

TEST(RidgeRegressionTest, ZeroPenaltyEqualsLeastSquaresWithoutIntercept) {
  const Data d = LinearData(25, 1.0, 1);  // the intercept is left out on purpose
  RidgeRegression ridge;
  ridge.X = Matrix(d.x);
  ridge.Y = Eigen::Map<const Eigen::VectorXd>(d.y.data(), d.y.size());
  ridge.L2Penalty = 0;
  ASSERT_TRUE(ridge.Regress().ok());
  // With penalty 0 ridge is ordinary least squares, so a pivoted QR solve of the same system gives
  // an independent reference.
  const Eigen::VectorXd expected = ridge.X.colPivHouseholderQr().solve(ridge.Y);
  ASSERT_EQ(ridge.Coefficients.size(), 2);
  for (int j = 0; j < 2; ++j) EXPECT_NEAR(ridge.Coefficients(j), expected(j), 1e-9);
}

TEST(RidgeRegressionTest, PenaltyShrinksAndReusesTheDecomposition) {
  const Data d = NoInterceptData(25, 1.0, 2);
  RidgeRegression ridge;
  ridge.X = Matrix(d.x);
  ridge.Y = Eigen::Map<const Eigen::VectorXd>(d.y.data(), d.y.size());
  ridge.L2Penalty = 0;
  ASSERT_TRUE(ridge.Regress().ok());
  const Eigen::VectorXd unpenalised = ridge.Coefficients;
  // Only the penalty changes before the second Regress; X and Y stay as they were.
  ridge.L2Penalty = 50;
  ASSERT_TRUE(ridge.Regress().ok());
  EXPECT_LT(ridge.Coefficients.norm(), unpenalised.norm());

  // An object that never saw penalty 0 must reach the same coefficients, which shows that the
  // first Regress leaves nothing behind in the second result.
  RidgeRegression fresh;
  fresh.X = ridge.X;
  fresh.Y = ridge.Y;
  fresh.L2Penalty = 50;
  ASSERT_TRUE(fresh.Regress().ok());
  for (int j = 0; j < 2; ++j) EXPECT_NEAR(ridge.Coefficients(j), fresh.Coefficients(j), 1e-12);
}

TEST(RidgeRegressionTest, SingularValuesBelowTheCutContributeNothing) {
  // The factor is s / (s² + penalty), but 0 below the cut, whatever the penalty. The cut lies
  // between 0.9e-15 and 2e-15; for s = 2 and penalty 1 the factor is 2 / 5 = 0.4.
  EXPECT_EQ(ShrinkFactor(0.9e-15, 0), 0);
  EXPECT_EQ(ShrinkFactor(0.9e-15, 1), 0);
  EXPECT_DOUBLE_EQ(ShrinkFactor(2e-15, 0), 1 / 2e-15);
  EXPECT_DOUBLE_EQ(ShrinkFactor(2, 1), 2 / (4 + 1.0));

  // A repeated column leaves a zero singular value: without the cut its
  // inverse would blow the coefficients up.
  RidgeRegression ridge;
  ridge.X.resize(4, 2);
  ridge.X << 1, 1, 2, 2, 3, 3, 4, 4;
  ridge.Y = Eigen::Vector4d(2, 4, 6, 8);
  ridge.L2Penalty = 0;
  ASSERT_TRUE(ridge.Regress().ok());
  EXPECT_LT(ridge.XSVD->singular(1), kSingularValueCut);
  // The targets are twice the repeated column, so any two weights that add up to 2 fit exactly.
  // Dropping the zero singular value picks the pair with the smallest norm, 1 and 1.
  EXPECT_NEAR(ridge.Coefficients(0), 1, 1e-9);
  EXPECT_NEAR(ridge.Coefficients(1), 1, 1e-9);
}

TEST(RidgeRegressionTest, ColumnScalesAreRootMeanSquares) {
  Eigen::MatrixXd x(2, 3);
  x << 3, -1, 0, 4, 1, 0;
  const Eigen::VectorXd scales = ColumnScales(x);
  // Column 0 holds 3 and 4, which gives sqrt(25 / 2), about 3.54. Column 1 holds -1 and 1: the
  // mean is 0 but the mean square is 1, so the columns are not centred.
  EXPECT_DOUBLE_EQ(scales(0), std::sqrt((9 + 16) / 2.0));
  EXPECT_DOUBLE_EQ(scales(1), 1);
  EXPECT_DOUBLE_EQ(scales(2), 1);  // a zero column keeps scale 1
}

TEST(RidgeRegressionTest, ZeroColumnGetsCoefficientZero) {
  RidgeRegression ridge;
  ridge.X.resize(3, 2);
  ridge.X << 1, 0, 2, 0, 3, 0;
  ridge.Y = Eigen::Vector3d(2, 4, 6);
  ridge.L2Penalty = 0;
  ASSERT_TRUE(ridge.Regress().ok());
  EXPECT_NEAR(ridge.Coefficients(0), 2, 1e-12);
  // Compared exactly, so neither a rounding residue nor a NaN passes for the coefficient of a
  // column without information.
  EXPECT_EQ(ridge.Coefficients(1), 0);
}

TEST(VectorJsonTest, WritesRowsThenData) {
  EXPECT_EQ(*MarshalText({0.5, 2}), R"({"rows":2,"data":[0.5,2]})");
  // JSON has no number for NaN, so writing must fail rather than produce text that cannot be read
  // back.
  EXPECT_FALSE(MarshalText({NAN}).ok());
  EXPECT_EQ(*UnmarshalText(R"({"rows":2,"data":[0.5,2]})"), (std::vector<double>{0.5, 2}));
  EXPECT_TRUE(UnmarshalText(R"({"rows":0,"data":[]})")->empty());
  // The texts fail in turn for being empty, not an object, without data, with data that is no
  // array, and with an element that is no number.
  for (const char* bad : {"", "[1,2]", R"({"rows":1})", R"({"data":"x"})", R"({"data":[1,"2"]})"}) {
    EXPECT_FALSE(UnmarshalText(bad).ok()) << bad;
  }
}

class RidgeFamilyTest : public familytest::FamilyTest {
 protected:
  // The 0.5 must match the one given to Forecastaccuracy where a test works out a candidate's
  // score again.
  TrainingOutcome Train(const Data& train, const Data& test, int modelruns) {
    return RunWithCandidates(train.x, train.y, test.x, test.y, "/data/sales.csv", "y", modelruns, 0.5,
                             Folder(), familytest::kPassphrase);
  }
  // The literal has to equal familytest::kPassphrase, since predictions open the file with that
  // constant. A failing ASSERT_TRUE leaves only this helper, not the calling test.
  void Store(const std::string& plaintext) {
    ASSERT_TRUE(modelfiles::EncryptFile(File(kModel), plaintext, "pass-word").ok());
  }
};

TEST_F(RidgeFamilyTest, StoredModelPredictsSevenForTwoThree) {
  Store(R"({"rows":2,"data":[0.5,2]})");
  const auto result = PredictVanta(kModel, "2,3", 0, Folder(), familytest::kPassphrase);
  ASSERT_TRUE(result.error.ok());
  EXPECT_DOUBLE_EQ(result.prediction, 0.5 * 2 + 2 * 3);
  // A row shorter than the weights uses just the weights it has values for, here 0.5 * 2 = 1; a
  // row with more values than weights is an error with prediction -1.
  EXPECT_DOUBLE_EQ(PredictVanta(kModel, "2", 0, Folder(), familytest::kPassphrase).prediction, 0.5 * 2);
  const auto wide = PredictVanta(kModel, "2,3,4", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(wide.error.ok());
  EXPECT_EQ(wide.prediction, -1);
}

TEST_F(RidgeFamilyTest, CandidatesAreScoredAsThePredictionEntryPredicts) {
  // A small stored penalty, replayed by the only candidate, keeps the fit close.
  testsupport::WriteText(File(kParams), "penalty,0.001,mape,0.000");
  const Data test = NoInterceptData(10, 1.0, 4);
  const auto outcome = Train(NoInterceptData(30, 1.0, 3), test, 1);
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  ASSERT_TRUE(Exists(kModel));

  // Sends the test rows as text through the prediction entry and scores the answers. With a single
  // candidate, front() is the one whose model was stored, so both scores must agree.
  std::vector<double> served;
  for (const auto& row : test.x) {
    const auto p = PredictVanta(kModel, core::FormatV(row[0]) + "," + core::FormatV(row[1]), 0, Folder(),
                                familytest::kPassphrase);
    ASSERT_TRUE(p.error.ok());
    served.push_back(p.prediction);
  }
  EXPECT_DOUBLE_EQ(outcome.candidates.front().mape, algoutils::Forecastaccuracy(test.y, served, 0.5));
  EXPECT_GT(outcome.result.accuracy, 0.9);
}

// On noisy data a small stored penalty, replayed by the first candidate,
// scores about as well as the true line and far better than the training
// mean; the best candidate can only be better.
TEST_F(RidgeFamilyTest, NoisyLinearDataScoresLikeTheTrueLineAndBeatsTheMean) {
  testsupport::WriteText(File(kParams), "penalty,0.001,mape,0.000");
  const Data train = NoInterceptData(40, 1.0, 21), test = NoInterceptData(12, 1.0, 22);
  // The 3 and 2 repeat the coefficients behind NoInterceptData and have to change with them.
  const familytest::Bars bars =
      familytest::KnownBars(train, test, [](const std::vector<double>& r) { return 3 * r[0] + 2 * r[1]; });
  const auto outcome = Train(train, test, 2);
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  EXPECT_GT(outcome.result.accuracy, bars.truth - familytest::kTruthMargin) << "true line " << bars.truth;
  EXPECT_GT(outcome.result.accuracy, bars.mean + familytest::kMeanMargin) << "mean " << bars.mean;
}

TEST_F(RidgeFamilyTest, StoredModelHoldsTheBestCandidate) {
  const auto outcome = Train(NoInterceptData(30, 1.0, 5), NoInterceptData(10, 1.0, 6), 3);
  ASSERT_TRUE(outcome.result.error.ok());
  const noder& best = outcome.candidates.front();
  // In spite of its name, mape is a score where higher is better, and the front candidate's value
  // becomes the result's accuracy.
  for (const auto& c : outcome.candidates) EXPECT_GE(best.mape, c.mape);
  EXPECT_EQ(outcome.result.model_name, kModel);
  EXPECT_EQ(outcome.result.accuracy, best.mape);
  EXPECT_EQ(*ReadModel(File(kModel), "pass-word"), best.model);
  // The params line keeps three decimals, so a penalty replayed from it can differ slightly from
  // the one that was fitted.
  EXPECT_EQ(Read(kParams), fmt::sprintf("penalty,%.3f,mape,%.3f", best.penalty, best.mape));
  for (const auto& c : outcome.candidates) {
    // No params file exists here, so the penalties come from the wide first-run range. A stored
    // penalty narrows it, as the next test shows.
    EXPECT_GE(c.penalty, 0.001);
    EXPECT_LT(c.penalty, 10.106459);
  }
}

TEST_F(RidgeFamilyTest, StoredPenaltyIsReplayedFirst) {
  testsupport::WriteText(File(kParams), "penalty,1.000,mape,0.800");
  testing::internal::CaptureStdout();
  const auto outcome = Train(NoInterceptData(30, 1.0, 7), NoInterceptData(10, 1.0, 8), 6);
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(outcome.result.error.ok());
  int at_stored = 0;
  for (const auto& c : outcome.candidates) {
    // The exact comparison works because the stored 1.000 reads back as exactly 1.0. The other
    // candidates stay between half and one and a half times that value.
    if (c.penalty == 1.0) ++at_stored;
    EXPECT_GE(c.penalty, 0.5);
    EXPECT_LT(c.penalty, 1.5);
  }
  EXPECT_GE(at_stored, 1);
  // The candidates come back sorted by score; the order they were tried in
  // shows in their console lines.
  const size_t first = console.find("Sub-Model 1 - Mape:");
  ASSERT_NE(first, std::string::npos) << console;
  // Cuts out just this line up to its newline, so that a later candidate's penalty cannot satisfy
  // the match.
  EXPECT_THAT(console.substr(first, console.find('\n', first) - first), ::testing::EndsWith("Penalty: 1.00000"));
}

TEST_F(RidgeFamilyTest, BetterStoredModelIsKeptWithItsFreshScore) {
  // The exact coefficients of y = 3a + 2b: no candidate fitted to noisy rows
  // beats them on noise-free test rows.
  ASSERT_TRUE(WriteProgram(File(kModel), {3, 2}, "pass-word").ok());
  // Keeps the encrypted bytes, to show at the end that the model file has not changed.
  const std::string sealed = Read(kModel);
  // The recorded score is far below what the stored model earns on these test rows, so the 1.0
  // expected below can only come from scoring that model again.
  testsupport::WriteText(File(kParams), "penalty,1.000,mape,0.100");
  const auto outcome = Train(NoInterceptData(30, 1.0, 9), NoInterceptData(10, 0, 10), 2);
  ASSERT_TRUE(outcome.result.error.ok());
  for (const auto& c : outcome.candidates) EXPECT_LT(c.mape, 1.0);
  EXPECT_NEAR(outcome.result.accuracy, 1.0, 1e-9);
  // The line still says 0.100 although the fresh score is 1.0: when the old model wins, the params
  // file keeps its old text too.
  EXPECT_EQ(Read(kParams), "penalty,1.000,mape,0.100");
  EXPECT_EQ(Read(kModel), sealed);
}

TEST_F(RidgeFamilyTest, StoredAccuracyWithoutItsModelIsNotTrusted) {
  // No candidate could beat a recorded 1.000, but there is no model file behind it, so the best
  // new candidate must win and both files must describe it.
  testsupport::WriteText(File(kParams), "penalty,1.000,mape,1.000");
  const auto outcome = Train(NoInterceptData(30, 1.0, 9), NoInterceptData(10, 1.0, 10), 2);
  ASSERT_TRUE(outcome.result.error.ok());
  EXPECT_EQ(outcome.result.accuracy, outcome.candidates.front().mape);
  EXPECT_EQ(Read(kParams), fmt::sprintf("penalty,%.3f,mape,%.3f", outcome.candidates.front().penalty,
                                        outcome.candidates.front().mape));
  EXPECT_EQ(*ReadModel(File(kModel), "pass-word"), outcome.candidates.front().model);
}

TEST_F(RidgeFamilyTest, TwoTestRowsStoreNothing) {
  // Two test rows are too few for a score. Training still ends without an error, but a model
  // without a score is not written.
  const auto outcome = Train(NoInterceptData(30, 1.0, 11), NoInterceptData(2, 1.0, 12), 3);
  ASSERT_TRUE(outcome.result.error.ok());
  for (const auto& c : outcome.candidates) EXPECT_EQ(c.mape, algoutils::kNoAccuracy);
  EXPECT_EQ(outcome.result.accuracy, algoutils::kNoAccuracy);
  EXPECT_FALSE(Exists(kModel));
  EXPECT_FALSE(Exists(kParams));
}

TEST_F(RidgeFamilyTest, MalformedInputIsAnError) {
  const Data good = NoInterceptData(10, 1.0, 13);
  Data ragged = good;
  // Row 1 now has three values while the others have two.
  ragged.x[1].push_back(3);
  struct Case {
    const char* name;
    Data train;
    Data test;
    int modelruns;
  } cases[] = {
      {"no training rows", Data{}, good, 1},
      {"no test rows", good, Data{}, 1},
      {"no training targets", Data{good.x, {}}, good, 1},
      {"ragged training rows", ragged, good, 1},
      {"ragged test rows", good, ragged, 1},
      {"zero modelruns", good, good, 0},
  };
  for (const auto& c : cases) {
    const auto result = Train(c.train, c.test, c.modelruns).result;
    EXPECT_FALSE(result.error.ok()) << c.name;
    EXPECT_EQ(result.accuracy, -1) << c.name;
  }
  // A parameter file that cannot be read is a first run.
  testsupport::WriteText(File(kParams), "penalty,1.000");
  const auto firstrun = Train(good, good, 1);
  EXPECT_TRUE(firstrun.result.error.ok());
  EXPECT_GE(firstrun.candidates.front().penalty, 0.001);
  EXPECT_LT(firstrun.candidates.front().penalty, 10.106459);
  EXPECT_TRUE(Exists(kModel));
}

TEST_F(RidgeFamilyTest, UnwritableModelsFolderIsAnError) {
  const Data d = NoInterceptData(20, 1.0, 14);
  // Calls the entry directly because Train always passes the fixture's own folder. The data is
  // good, so the run gets as far as writing and fails there.
  const auto result =
      ridgereg::RunWithCandidates(d.x, d.y, d.x, d.y, "sales.csv", "y", 1, 0.5, File("missing"), familytest::kPassphrase).result;
  EXPECT_EQ(result.error.message(), "Error: Cannot write algorithm - rdg");
  EXPECT_EQ(result.model_name, "");
  EXPECT_EQ(result.accuracy, -1);
}

TEST_F(RidgeFamilyTest, DamagedOrForeignModelFileIsRefused) {
  Store(R"({"rows":2,"data":[0.5,2]})");
  Damage(kModel);
  const auto damaged = PredictVanta(kModel, "2,3", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(damaged.error.ok());
  EXPECT_EQ(damaged.prediction, -1);

  // Replaces the damaged file with an intact one under another passphrase, so this refusal comes
  // from the passphrase and not from the damage.
  ASSERT_TRUE(modelfiles::EncryptFile(File(kModel), R"({"rows":2,"data":[0.5,2]})", "another").ok());
  EXPECT_FALSE(PredictVanta(kModel, "2,3", 0, Folder(), familytest::kPassphrase).error.ok());
  EXPECT_FALSE(PredictVanta("missing_jsonrdg", "2,3", 0, Folder(), familytest::kPassphrase).error.ok());
  EXPECT_FALSE(ReadModel("", "pass-word").ok());
}

}  // namespace
}  // namespace ridgereg

namespace ridgereg {
namespace {

// --- on the worker pool ----------------------------------------------------

class RidgePoolTest : public RidgeFamilyTest {
 protected:
  // The thread count is shared by the whole process and would otherwise carry over into later
  // tests.
  void TearDown() override { core::workers::SetThreadCount(0); }

  familytest::PoolTrained TrainOn(unsigned threads, const Data& train, const Data& test, int modelruns) {
    return familytest::TrainOnThreads(threads, 57, File(kModel), File(kParams), familytest::kPassphrase, [&] {
      TrainingOutcome outcome = Train(train, test, modelruns);
      EXPECT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
      std::vector<std::string> texts;
      for (const noder& c : outcome.candidates) {
        // %a writes the exact bits of a double in hexadecimal, so equal texts mean equal values,
        // with no rounding to hide a difference between thread counts.
        std::string text = fmt::sprintf("%a %a", c.penalty, c.mape);
        for (double w : c.model) text += fmt::sprintf(" %a", w);
        texts.push_back(text);
      }
      return texts;
    });
  }
};

TEST_F(RidgePoolTest, TwoThreadsTrainAndPrintWhatOneThreadDoes) {
  const Data train = NoInterceptData(40, 1.0, 51), test = NoInterceptData(12, 1.0, 52);
  const familytest::PoolTrained one = TrainOn(1, train, test, 8);
  const familytest::PoolTrained two = TrainOn(2, train, test, 8);
  ASSERT_EQ(one.candidates.size(), 8u);
  // These checks on the single-thread run make sure that the comparisons below do not pass on two
  // empty results.
  EXPECT_FALSE(one.model.empty());
  EXPECT_THAT(one.console, ::testing::HasSubstr("Run ridge - Sub-Model 8 - Mape:"));
  EXPECT_THAT(one.console, ::testing::HasSubstr("Progress ridge - 8 of 8 candidates done"));
  // Equal console text means that the lines also come out in the same order, however the two
  // threads share the candidates.
  EXPECT_EQ(one.console, two.console);
  EXPECT_EQ(one.candidates, two.candidates);
  EXPECT_EQ(one.model, two.model);
  EXPECT_EQ(one.params, two.params);
}

}  // namespace
}  // namespace ridgereg
