/*
 * Exercises the linear regression family end to end: rows are fitted, scored on test rows, stored
 * as an encrypted comma-separated coefficient file, and read back for predictions given as text.
 * Most cases go through the fixture, whose helpers train into, or plant a model in, the test's own
 * folder under one file name. That shared file is the state that matters: training compares the
 * new fit with whatever is stored there, so a case plants or damages it before calling Train. The
 * last two cases need no folder and check the solver and the coefficient text directly.
 */
#include "families/linearregression/linearregression.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "data/accuracy.h"
#include "families/linearregression/coefficient_file.h"
#include "families/linearregression/least_squares.h"
#include "modelfiles/sealed.h"
#include "support/family_fixture.h"
#include "support/predict_text.h"

namespace linearregression {
namespace {

// The family's training verb on these rows, with the tuner 0.5, as the
// family's own result.
algoutils::FamilyResult TrainOn(const Rows& xtrain, const std::vector<double>& ytrain, const Rows& xtest,
                                const std::vector<double>& ytest, const std::string& csv, const std::string& folder) {
  // Resolves to the family's free Train function, because this helper sits outside the fixture.
  // Inside the fixture the member of the same name hides it.
  const core::Result<familyio::FamilyOutcome> trained =
      Train(familytest::DatasetOf(xtrain, ytrain, xtest, ytest), {.filename = csv,
                                                                  .depvar = "y",
                                                                  .modelruns = 1,
                                                                  .searchtuner = 0.5,
                                                                  .models_folder = folder,
                                                                  .passphrase = familytest::kPassphrase});
  // A failed run has no outcome to read, so the status is checked before trained is dereferenced.
  // The error cases below rely on these fillers: an empty model name and accuracy -1.
  if (!trained.ok()) return {trained.status(), "", -1, 0};
  return {core::Status::Ok(), trained->model_name, trained->accuracy, trained->runs};
}

// One row given as text through the family's Open verb.
algoutils::PredictionResult PredictVanta(const std::string& pk, const std::string& text, int usedeploy,
                                         const std::string& folder, const std::string& passphrase) {
  return familytest::PredictText(Open, pk, text, usedeploy, folder, passphrase);
}

using familytest::Data;
using familytest::LinearData;
using familytest::Rows;
using ::testing::HasSubstr;

// The accuracy training reports when the new fit has no usable score and there is no earlier model
// to fall back on. It differs from -1 and from algoutils::kNoAccuracy, and the cases below tell
// the three apart.
constexpr double kEarlierMissing = -9999999;

class LinearRegressionTest : public familytest::FamilyTest {
 protected:
  // The model name comes from the csv path without its folder and extension, so the default path
  // yields sales_jsonlrg, the same file Store writes. Changing the default would separate the
  // planted model from the trained one.
  algoutils::FamilyResult Train(const Data& train, const Data& test,
                                const std::string& csv = "/data/sales.csv") {
    return TrainOn(train.x, train.y, test.x, test.y, csv, Folder());
  }
  // Plants an earlier model as plain coefficient text, intercept first. The passphrase must match
  // familytest::kPassphrase, since training and prediction open the file with that constant.
  // ASSERT_TRUE leaves only this helper on failure, not the calling test.
  void Store(const std::string& plaintext) {
    ASSERT_TRUE(modelfiles::EncryptFile(File("sales_jsonlrg"), plaintext, "pass-word").ok());
  }
};

TEST_F(LinearRegressionTest, ExactLinearDataIsRecoveredAndScoresOne) {
  // The second argument is the noise. With 0 each target lies exactly on 3a + 2b + 7, so the fit
  // can be checked against known coefficients.
  const Data train = LinearData(30, 0, 1);
  const Data test = LinearData(10, 0, 2);
  const auto result = Train(train, test);
  ASSERT_TRUE(result.error.ok()) << result.error.message();
  EXPECT_EQ(result.model_name, "sales_jsonlrg");
  EXPECT_NEAR(result.accuracy, 1.0, 1e-12);

  auto stored = ReadModel(File("sales_jsonlrg"), "pass-word");
  ASSERT_TRUE(stored.ok()) << stored.message();
  ASSERT_EQ(stored->size(), 3u);
  // The intercept is stored first and the slopes follow in column order, hence 7, 3, 2.
  EXPECT_NEAR((*stored)[0], 7, 1e-9);
  EXPECT_NEAR((*stored)[1], 3, 1e-9);
  EXPECT_NEAR((*stored)[2], 2, 1e-9);
}

// On noisy data the fit scores about as well as the true line and far
// better than the training mean.
TEST_F(LinearRegressionTest, NoisyLinearDataScoresLikeTheTrueLineAndBeatsTheMean) {
  const Data train = LinearData(40, 3.0, 21), test = LinearData(12, 3.0, 22);
  // The bars are the scores that the true line and the training mean reach on these same rows, so
  // the limits follow the data instead of being fixed numbers.
  const familytest::Bars bars =
      familytest::KnownBars(train, test, [](const std::vector<double>& r) { return 3 * r[0] + 2 * r[1] + 7; });
  const auto result = Train(train, test);
  ASSERT_TRUE(result.error.ok()) << result.error.message();
  EXPECT_GT(result.accuracy, bars.truth - familytest::kTruthMargin) << "true line " << bars.truth;
  EXPECT_GT(result.accuracy, bars.mean + familytest::kMeanMargin) << "mean " << bars.mean;
}

TEST_F(LinearRegressionTest, StoredModelPredictsWhatTheFitPredicted) {
  const Data train = LinearData(40, 2.0, 3);
  const Data test = LinearData(10, 2.0, 4);
  ASSERT_TRUE(Train(train, test).error.ok());

  // Fits the same rows again in memory. The two predictions agree only if the solver is repeatable
  // and neither the stored coefficients nor the inputs passed as text lose precision.
  auto fit = LeastSquaresFit::Fit(train.x, train.y);
  ASSERT_TRUE(fit.ok());
  for (const auto& row : test.x) {
    const std::string text = core::FormatV(row[0]) + "," + core::FormatV(row[1]);
    const auto predicted = PredictVanta("sales_jsonlrg", text, 0, Folder(), familytest::kPassphrase);
    ASSERT_TRUE(predicted.error.ok()) << predicted.error.message();
    EXPECT_DOUBLE_EQ(predicted.prediction, *fit->Predict(row));
  }
}

TEST_F(LinearRegressionTest, PredictionFromStoredText) {
  Store("1,0.5,2");
  struct Case {
    const char* input;
    bool ok;
    // With the stored text 1,0.5,2 the expected values are 8, 2 and 7. The last row fails and
    // carries -1 as its prediction.
    double expected;
  } cases[] = {
      {"2,3", true, 1 + 0.5 * 2 + 2 * 3},
      {"2", true, 1 + 0.5 * 2},            // coefficients beyond the values are not used
      {"x,3", true, 1 + 0.5 * 0 + 2 * 3},  // an unreadable value counts as 0
      {"2,3,4", false, -1},                // more values than the model takes
  };
  for (const auto& c : cases) {
    const auto result = PredictVanta("sales_jsonlrg", c.input, 0, Folder(), familytest::kPassphrase);
    EXPECT_EQ(result.error.ok(), c.ok) << c.input;
    EXPECT_DOUBLE_EQ(result.prediction, c.expected) << c.input;
  }
}

TEST_F(LinearRegressionTest, DeployFlagReadsTheDeployFolder) {
  // The model exists only in the deploy subfolder. Flag 1 therefore finds it and gives 1 + 1 + 6 =
  // 8, while flag 0 looks in the folder itself and fails.
  std::filesystem::create_directories(File("deploy"));
  ASSERT_TRUE(modelfiles::EncryptFile(File("deploy/sales_jsonlrg"), "1,0.5,2", "pass-word").ok());
  EXPECT_DOUBLE_EQ(PredictVanta("sales_jsonlrg", "2,3", 1, Folder(), familytest::kPassphrase).prediction, 8);
  EXPECT_FALSE(PredictVanta("sales_jsonlrg", "2,3", 0, Folder(), familytest::kPassphrase).error.ok());
}

TEST_F(LinearRegressionTest, DamagedOrForeignModelFileIsRefused) {
  Store("1,0.5,2");
  Damage("sales_jsonlrg");
  auto damaged = PredictVanta("sales_jsonlrg", "2,3", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(damaged.error.ok());
  // A real model can also predict -1, so callers have to look at the error and not at the number
  // alone.
  EXPECT_EQ(damaged.prediction, -1);

  ASSERT_TRUE(modelfiles::EncryptFile(File("other_jsonlrg"), "1,0.5,2", "another-pass").ok());
  auto foreign = PredictVanta("other_jsonlrg", "2,3", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(foreign.error.ok());
  EXPECT_EQ(foreign.prediction, -1);

  EXPECT_FALSE(PredictVanta("missing_jsonlrg", "2,3", 0, Folder(), familytest::kPassphrase).error.ok());
  EXPECT_FALSE(ReadModel("", "pass-word").ok());
}

TEST_F(LinearRegressionTest, DamagedEarlierModelCountsAsNoEarlierModel) {
  Store("1,0.5,2");
  Damage("sales_jsonlrg");
  const auto result = Train(LinearData(30, 0, 5), LinearData(10, 0, 6));
  ASSERT_TRUE(result.error.ok());
  EXPECT_NEAR(result.accuracy, 1.0, 1e-12);
  // The planted file could no longer be opened, so a successful read here shows that training
  // replaced it.
  EXPECT_TRUE(ReadModel(File("sales_jsonlrg"), "pass-word").ok());
}

TEST_F(LinearRegressionTest, BetterEarlierModelIsKept) {
  const Data test = LinearData(10, 0, 8);
  ASSERT_TRUE(Train(LinearData(30, 0, 7), test).error.ok());
  const std::string before = Read("sales_jsonlrg");

  testing::internal::CaptureStdout();
  // The new fit comes from noisy rows but is scored on exact ones, where the stored model is
  // already perfect, so it must lose.
  const auto result = Train(LinearData(30, 5.0, 9), test);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result.error.ok());
  EXPECT_NEAR(result.accuracy, 1.0, 1e-12);  // the earlier model, re-scored on these test rows
  EXPECT_THAT(out, HasSubstr("Model parameters not updated - older coefficients are better."));
  EXPECT_EQ(Read("sales_jsonlrg"), before);
}

TEST_F(LinearRegressionTest, BetterNewModelReplacesTheEarlierOne) {
  // All-zero coefficients predict 0 for every row, which makes a readable earlier model that is
  // easy to beat.
  Store("0,0,0");
  testing::internal::CaptureStdout();
  const auto result = Train(LinearData(30, 0, 10), LinearData(10, 0, 11));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result.error.ok());
  EXPECT_NEAR(result.accuracy, 1.0, 1e-12);
  // The figure printed as MAPE is the accuracy score, where 1 is a perfect fit and higher is
  // better.
  EXPECT_THAT(
      out, HasSubstr("Run Linearregression- Model parameters updated with new coefficients and MAPE=1.000"));
  EXPECT_NEAR((*ReadModel(File("sales_jsonlrg"), "pass-word"))[1], 3, 1e-9);
}

TEST_F(LinearRegressionTest, RefusedSolverScoresMinusOneAndWritesNothing) {
  // Two rows cannot determine three coefficients, the intercept and two slopes. The run itself
  // still succeeds; only the score of -1 and the printed text show that the solver refused.
  const Data train = LinearData(2, 0, 12);
  testing::internal::CaptureStdout();
  const auto result = Train(train, LinearData(5, 0, 13));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result.error.ok());
  EXPECT_EQ(result.accuracy, -1);
  EXPECT_THAT(out, HasSubstr("predict Linearregression -not enough data"));
  EXPECT_THAT(out, HasSubstr("older coefficients are better."));
  EXPECT_FALSE(Exists("sales_jsonlrg"));
}

TEST_F(LinearRegressionTest, FewerRowsThanCoefficientsStoresNoEmptyModel) {
  Data train;
  train.x = {{1, 2, 3}, {2, 1, 0}, {4, 4, 1}};  // 3 rows for 4 coefficients
  train.y = {10, 5, 20};
  Data test;
  test.x = {{1, 1, 1}, {2, 2, 2}, {3, 1, 2}};
  test.y = {5, 9, 8};
  const auto result = Train(train, test);
  ASSERT_TRUE(result.error.ok());
  EXPECT_EQ(result.accuracy, kEarlierMissing);
  EXPECT_FALSE(Exists("sales_jsonlrg"));

  // Here the fit returns ok but holds no coefficients, so an ok status alone does not mean there
  // is a model to store. WriteModel also rejects an empty list.
  auto fit = LeastSquaresFit::Fit(train.x, train.y);
  ASSERT_TRUE(fit.ok());
  EXPECT_FALSE(fit->HasCoefficients());
  EXPECT_FALSE(WriteModel(File("empty_jsonlrg"), {}, "pass-word").ok());
}

TEST_F(LinearRegressionTest, UnusableScoresWithAndWithoutEarlierModel) {
  Data test = LinearData(5, 0, 15);
  for (double& v : test.y) v = 0;  // rows with actual 0 do not count: no usable score
  const Data train = LinearData(30, 0, 14);

  const auto first = Train(train, test);
  ASSERT_TRUE(first.error.ok());
  EXPECT_EQ(first.accuracy, kEarlierMissing);
  EXPECT_FALSE(Exists("sales_jsonlrg"));

  // Same rows as the first run, now with a readable earlier model. The result becomes kNoAccuracy
  // instead of kEarlierMissing, and the stored coefficients must stay as they were.
  Store("1,0.5,2");
  testing::internal::CaptureStdout();
  const auto second = Train(train, test);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(second.accuracy, algoutils::kNoAccuracy);
  EXPECT_THAT(out, HasSubstr("Run Linearregression- Model parameters not updated - model quality too low!"));
  EXPECT_EQ(*ReadModel(File("sales_jsonlrg"), "pass-word"), (std::vector<double>{1, 0.5, 2}));
}

TEST_F(LinearRegressionTest, EarlierModelOfAnotherWidthLosesToTheNewOne) {
  // Two coefficients cannot score rows with two inputs, which need three, so the new fit wins and
  // the stored size becomes 3.
  Store("1,2");  // one input, the data has two
  const auto result = Train(LinearData(30, 0, 16), LinearData(10, 0, 17));
  ASSERT_TRUE(result.error.ok());
  EXPECT_NEAR(result.accuracy, 1.0, 1e-12);
  EXPECT_EQ(ReadModel(File("sales_jsonlrg"), "pass-word")->size(), 3u);
}

TEST_F(LinearRegressionTest, MalformedDataIsAnError) {
  const Data good = LinearData(10, 0, 18);
  Data ragged = good;
  // Row 3 now has three values while the others have two. The targets below lose one entry,
  // leaving 9 for 10 rows.
  ragged.x[3].push_back(1);
  Data short_targets = good;
  short_targets.y.pop_back();
  struct Case {
    const char* name;
    Data train;
    Data test;
  } cases[] = {
      {"no training rows", Data{}, good},
      {"no test rows", good, Data{}},
      {"ragged training rows", ragged, good},
      {"ragged test rows", good, ragged},
      {"missing training target", short_targets, good},
      {"missing test target", good, short_targets},
  };
  for (const auto& c : cases) {
    const auto result = Train(c.train, c.test);
    EXPECT_FALSE(result.error.ok()) << c.name;
    EXPECT_EQ(result.accuracy, -1) << c.name;
    EXPECT_EQ(result.model_name, "") << c.name;
  }
  EXPECT_FALSE(Exists("sales_jsonlrg"));
}

TEST_F(LinearRegressionTest, UnwritableModelsFolderIsAnError) {
  const Data train = LinearData(30, 0, 19);
  // The folder is never created, so the fit succeeds but the write fails. The whole run then
  // counts as an error and no model name or score is returned.
  const auto result = TrainOn(train.x, train.y, train.x, train.y, "sales.csv", File("missing/folder"));
  EXPECT_EQ(result.error.message(), "Error: Cannot write algorithm - Linearregression");
  EXPECT_EQ(result.model_name, "");
  EXPECT_EQ(result.accuracy, -1);
}

TEST(LeastSquaresFitTest, CollinearColumnsStillFit) {
  // The second column is constant: collinear with the intercept.
  const Rows x = {{1, 5}, {2, 5}, {3, 5}, {4, 5}};
  const std::vector<double> y = {3, 5, 7, 9};
  auto fit = LeastSquaresFit::Fit(x, y);
  ASSERT_TRUE(fit.ok());
  // Many coefficient sets fit equally well: 1 + 2a + 0b and 0 + 2a + 0.2b both give 3 for the
  // first row. Only the predictions are determined, so they are compared and not the coefficients.
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(*fit->Predict(x[i]), y[i], 1e-9);
}

TEST(CoefficientTextTest, ShortestRoundTripForm) {
  // 1.0 / 3 has no short decimal form and 1e-7 is very small, so both would show digits lost in
  // the text. The final comparison is exact, with no tolerance.
  const std::vector<double> values = {7, -0.1, 1.0 / 3, 1e-7};
  const std::string text = CoefficientText(values);
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.substr(0, 7), "7,-0.1,");
  std::vector<double> back;
  size_t start = 0;
  while (start <= text.size()) {
    // After the last value no comma is found, so the text's end stands in for it. start then
    // becomes size + 1, which ends the loop.
    const size_t comma = std::min(text.find(',', start), text.size());
    back.push_back(std::stod(text.substr(start, comma - start)));
    start = comma + 1;
  }
  EXPECT_EQ(back, values);
}

}  // namespace
}  // namespace linearregression
