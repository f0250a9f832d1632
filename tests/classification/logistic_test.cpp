/*
 * Tests the logistic regression family from its parts up to whole training runs: counting
 * outcomes, fitting one set of tuning values with tryValues, storing and restoring weights, and
 * predicting from a stored file. TrainCandidates tries several tunings and leaves two files in the
 * folder, the sealed model and a parameter file with its accuracy and tuning, which a later run
 * reads again. Several tests therefore plant one or both files first and then check what the run
 * makes of them. Training and prediction must treat rows alike, so the helpers scale rows just as
 * the stored model will scale its input.
 */
#include <fmt/printf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/console_hold.h"
#include "data/numeric.h"
#include "data/confusion_matrix.h"
#include "families/logisticregression/logisticregression.h"
#include "families/logisticregression/model_file.h"
#include "modelfiles/sealed.h"
#include "support/family_fixture.h"
#include "support/predict_text.h"

namespace logisticregression {
namespace {

// The training orchestrator hands the family rows scaled as its predictions
// scale each row.
void ScaleAsTrained(Rows& train, Rows& test) {
  // The empty check must come first, as front() on no rows is undefined. The width of the training
  // rows decides for both sets, and rows of one value stay as they are. Otherwise the rows are
  // changed in place to unit length: 3,4 becomes 0.6,0.8.
  if (train.empty() || !ScalesRows(train.front().size())) return;
  algoutils::Normalize(train);
  algoutils::Normalize(test);
}

// One row given as text through the family's Open verb.
algoutils::PredictionResult Predict(const std::string& pk, const std::string& text, int usedeploy,
                                    const std::string& folder, const std::string& passphrase) {
  return familytest::PredictText(Open, pk, text, usedeploy, folder, passphrase);
}

using familytest::Data;
using familytest::Rows;
using familytest::TwoColumnData;
using algoutils::ConfusionMatrix;
using algoutils::CountConfusion;

// The names that a training on data/cls.csv gives its two files, so a test can plant them before a
// run and find them after it.
constexpr char kModel[] = "cls_jsonlgt";
constexpr char kParams[] = "cls_jsonlgt_.param";

// The expected answer worked out apart from the family's code: the logistic function of z, rounded
// to three decimals. For z = 1.4 it is 0.80218, hence 0.802.
double Rounded(double z) { return std::round(1000 / (1 + std::exp(-z))) / 1000; }

TEST(ConfusionMatrixTest, CountsOutcomesAndRatios) {
  struct Case {
    std::vector<double> labels, probabilities;
    double boundary;
    int tp, fn, fp, tn;
    double recall, precision, accuracy;
  };
  // In the first case 0.9 is a hit, 0.3 a missed one, 0.6 a false alarm and 0.1 a correct zero, so
  // the three ratios are all one half. At 0.95 nothing is predicted as 1 and precision becomes
  // 0/0, which is NaN. In the last case the row labelled 2 is left out, so two right answers out
  // of two counted rows give accuracy 1.
  const Case cases[] = {
      {{1, 1, 0, 0}, {0.9, 0.3, 0.6, 0.1}, 0.5, 1, 1, 1, 1, 0.5, 0.5, 0.5},
      // A probability equal to the boundary predicts class 1.
      {{1, 1, 0, 0}, {0.9, 0.3, 0.6, 0.1}, 0.3, 2, 0, 1, 1, 1, 2.0 / 3, 0.75},
      {{1, 1, 0, 0}, {0.9, 0.3, 0.6, 0.1}, 0.95, 0, 2, 0, 2, 0, std::nan(""), 0.5},
      // A label outside 0 and 1 counts nowhere.
      {{1, 2, 0}, {0.9, 0.9, 0.2}, 0.5, 1, 0, 0, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    const ConfusionMatrix m = CountConfusion(c.labels, c.probabilities, c.boundary);
    SCOPED_TRACE(c.boundary);
    EXPECT_EQ(m.truePositive, c.tp);
    EXPECT_EQ(m.falseNegative, c.fn);
    EXPECT_EQ(m.falsePositive, c.fp);
    EXPECT_EQ(m.trueNegative, c.tn);
    EXPECT_EQ(m.positive, c.tp + c.fn);
    EXPECT_EQ(m.negative, c.fp + c.tn);
    EXPECT_DOUBLE_EQ(m.recall, c.recall);
    // NaN is unequal even to itself, so an equality check could not pass for it.
    if (std::isnan(c.precision)) {
      EXPECT_TRUE(std::isnan(m.precision));
    } else {
      EXPECT_DOUBLE_EQ(m.precision, c.precision);
    }
    EXPECT_DOUBLE_EQ(m.accuracy, c.accuracy);
  }
}

TEST(TryValuesTest, OneIterationIsOneAscentStepFromZero) {
  const Data train = TwoColumnData(12, 1);
  const Data test = TwoColumnData(6, 2);
  auto trial = tryValues(0.1, 0.3, 1, 0.5, train.x, test.x, train.y, test.y);
  ASSERT_TRUE(trial.ok()) << trial.message();
  // From θ = 0 every h is 0.5 and the penalty term vanishes.
  std::vector<double> expected(3, 0.0);
  // Adds up (y - 0.5) times the input over the training rows, with an input of 1 for the intercept
  // at index 0. The step is the plain sum times the rate 0.1, not an average; dividing by the 12
  // rows would give weights twelve times too small.
  for (size_t i = 0; i < train.x.size(); ++i) {
    expected[0] += train.y[i] - 0.5;
    for (size_t j = 0; j < 2; ++j) expected[j + 1] += train.x[i][j] * (train.y[i] - 0.5);
  }
  const std::vector<double>& theta = trial->model.Theta();
  ASSERT_EQ(theta.size(), 3u);
  for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(theta[j], 0.1 * expected[j], 1e-12) << j;
}

TEST(TryValuesTest, SeparatesSeparableRowsAndCountsTheTestLabels) {
  // Rows and labels come from separate calls with the same size and seed, so they belong together
  // only because the generator repeats itself for a seed.
  Rows xtrain = TwoColumnData(40, 3).x, xtest = TwoColumnData(12, 4).x;
  const std::vector<double> ytrain = TwoColumnData(40, 3).y, ytest = TwoColumnData(12, 4).y;
  algoutils::Normalize(xtrain);
  algoutils::Normalize(xtest);
  // The third argument, 0, does not mean no training. Untouched weights of zero would give every
  // row 0.5, which counts as class 1, and a test set holding any zeros could then not reach
  // accuracy 1.
  auto trial = tryValues(1.0, 0.001, 0, 0.5, xtrain, xtest, ytrain, ytest);
  ASSERT_TRUE(trial.ok()) << trial.message();
  int ones = 0;
  for (double y : ytest) ones += y == 1;
  EXPECT_EQ(trial->matrix.positive, ones);
  EXPECT_EQ(trial->matrix.negative, static_cast<int>(ytest.size()) - ones);
  EXPECT_DOUBLE_EQ(trial->matrix.accuracy, 1.0);
}

TEST(TryValuesTest, FailuresToLearnOrPredictAreReturned) {
  const Data test = TwoColumnData(4, 5);
  // With no rows the learning step fails, and its message must come through unchanged.
  auto empty = tryValues(0.1, 0.1, 1, 0.5, base::RowsView(), test.x, {}, test.y);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.message(), linear::kNoExamplesError);
  // Test rows wider than the training rows cannot be scored.
  const std::vector<std::vector<double>> narrow = {{1, 2}}, wider = {{1, 2, 3}};
  // Learning works here and scoring fails: rows of two values give three weights, while a test row
  // of three values would need four.
  auto wide = tryValues(0.1, 0.1, 1, 0.5, narrow, wider, {1}, {1});
  ASSERT_FALSE(wide.ok());
  EXPECT_THAT(wide.message(), ::testing::HasSubstr("Parameter vector should be 1 longer than input vector"));
}

class LogisticFamilyTest : public familytest::FamilyTest {
 protected:
  // Stores weights in the default form, for a model that scales its rows. The passphrase must
  // equal familytest::kPassphrase, with which the tests read the file. A failed ASSERT leaves only
  // this helper, so the calling test goes on.
  void WriteTheta(const std::string& path, const std::vector<double>& theta) {
    ASSERT_TRUE(WriteModel(path, theta, "pass-word").ok());
  }

  // The stored model, given the raw test rows as text, classifies all but at
  // most one of them right at 0.5.
  void ExpectStoredModelClassifies(const Data& test) {
    int right = 0;
    for (size_t i = 0; i < test.x.size(); ++i) {
      // Seventeen significant digits bring a double back unchanged from text, so the model sees
      // the very values of the test row.
      const auto p = Predict(kModel, fmt::sprintf("%.17g,%.17g", test.x[i][0], test.x[i][1]), 0, Folder(),
                             familytest::kPassphrase);
      ASSERT_TRUE(p.error.ok()) << p.error.message();
      // Adds one when the predicted side of 0.5 agrees with the label. The cut is fixed at 0.5
      // whatever boundary the parameter file holds.
      right += (p.prediction >= 0.5) == (test.y[i] == 1);
    }
    EXPECT_GE(right, static_cast<int>(test.x.size()) - 1);
  }

  // Takes the data by value, so the scaling touches only these copies and a caller can still use
  // its raw rows afterwards.
  algoutils::FamilyResult RunOn(Data train, Data test, int modelruns, const std::string& folder) {
    ScaleAsTrained(train.x, test.x);
    return logisticregression::TrainCandidates(train.x, train.y, test.x, test.y, modelruns, "data/cls.csv", folder,
                                   familytest::kPassphrase);
  }
};

TEST_F(LogisticFamilyTest, PredictScalesTheRowAndRoundsTheProbability) {
  struct Case {
    std::vector<double> theta;
    const char* input;
    double expected;
  };
  // In the first case 3,4 has length 5, so the model sees 0.6 and 0.8. With "abc,4" the row is
  // 0,4, which scales to 0,1 and gives z = 1. In the last case z is 0.25 + 0.6 + 0.8 = 1.65 and
  // the weight 7 has no value to go with. A row of zeros has length 0 and must not be divided by
  // it.
  const Case cases[] = {
      {{0, 1, 1}, "3,4", 0.802},                // z = 0.6 + 0.8
      {{0.5, 2, -1}, "0,0", Rounded(0.5)},      // zeros stay zeros
      {{0, 0.2}, "5", Rounded(1)},              // a single value stays as it is, as in training
      {{0, 0.2}, "-5", Rounded(-1)},
      {{0, 1, 1}, "abc,4", Rounded(1)},         // an unreadable value counts as 0
      {{0.25, 1, 1, 7}, "3,4", Rounded(1.65)},  // fewer values than weights
  };
  for (const Case& c : cases) {
    WriteTheta(File(kModel), c.theta);
    const auto predicted = Predict(kModel, c.input, 0, Folder(), familytest::kPassphrase);
    ASSERT_TRUE(predicted.error.ok()) << predicted.error.message();
    EXPECT_DOUBLE_EQ(predicted.prediction, c.expected) << c.input;
  }
}

TEST_F(LogisticFamilyTest, StoredModelPredictsWhatTheTrainedOneDid) {
  const Data train = TwoColumnData(30, 6), test = TwoColumnData(10, 7);
  auto trial = tryValues(0.5, 0.01, 0, 0.5, train.x, test.x, train.y, test.y);
  ASSERT_TRUE(trial.ok());
  WriteTheta(File(kModel), trial->model.Theta());
  for (const auto& row : test.x) {
    const std::string text = fmt::sprintf("%.17g,%.17g", row[0], row[1]);
    const auto predicted = Predict(kModel, text, 0, Folder(), familytest::kPassphrase);
    ASSERT_TRUE(predicted.error.ok());
    // The flag asks the model in memory to scale the row first, as the stored one does with its
    // input; without it the two answers would rest on different inputs. The stored path also
    // rounds to three decimals, so the expected value is rounded alike.
    auto expected = trial->model.Predict(row, true);
    ASSERT_TRUE(expected.ok());
    EXPECT_DOUBLE_EQ(predicted.prediction, std::round(expected->front() * 1000) / 1000) << text;
  }
}

// Separable rows: the best accuracy is 1, while always answering the larger
// class scores about a half. Stored tuning, replayed as the only candidate,
// takes the draws out; the family must come near 1 and the stored model must
// classify the raw test rows that well too.
TEST_F(LogisticFamilyTest, SeparableRowsScoreNearOneAndBeatTheMajorityClass) {
  // The first line holds the accuracy claimed for the stored tuning, the second the three tuning
  // values, with the decision boundary last.
  testsupport::WriteText(File(kParams), "mape,0.000\n0.5000,0.0100,0.5000");
  const Data train = TwoColumnData(40, 21), test = TwoColumnData(16, 22);
  const double ones = static_cast<double>(std::count(test.y.begin(), test.y.end(), 1.0));
  // The larger class is taken from the test labels themselves, so this is the best that any
  // constant answer can score.
  const double majority = std::max(ones, static_cast<double>(test.y.size()) - ones) / static_cast<double>(test.y.size());
  const auto result = RunOn(train, test, 1, Folder());
  ASSERT_TRUE(result.error.ok()) << result.error.message();
  // On 16 rows this allows one mistake: 15/16 is 0.9375, while 14/16 is 0.875 and fails.
  EXPECT_GE(result.accuracy, 0.9);
  EXPECT_GT(result.accuracy, majority + 0.3) << "majority " << majority;

  ExpectStoredModelClassifies(test);
}

TEST_F(LogisticFamilyTest, PredictReadsTheDeployFolderWhenAsked) {
  std::filesystem::create_directories(File("deploy"));
  // The model is written to the deploy folder only. The second request must therefore fail, which
  // shows that the models folder is not silently replaced by the deploy folder.
  WriteTheta(File(std::string("deploy/") + kModel), {0, 1, 1});
  EXPECT_TRUE(Predict(kModel, "3,4", 1, Folder(), familytest::kPassphrase).error.ok());
  const auto local = Predict(kModel, "3,4", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(local.error.ok());
  EXPECT_EQ(local.prediction, -1);
}

TEST_F(LogisticFamilyTest, UnusableModelsAreRefused) {
  WriteTheta(File(kModel), {0, 1, 1});
  // Two input weights cannot take three values. Too many values are refused, whereas too few are
  // accepted, as the case with an extra weight above shows.
  const auto tooMany = Predict(kModel, "1,2,3", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(tooMany.error.ok());
  EXPECT_EQ(tooMany.prediction, -1);

  // The file is still intact at this point, so the refusal comes from the passphrase alone. This
  // has to stay ahead of Damage, after which even the right passphrase fails.
  EXPECT_FALSE(Predict(kModel, "3,4", 0, Folder(), "other").error.ok());

  Damage(kModel);
  const auto damaged = Predict(kModel, "3,4", 0, Folder(), familytest::kPassphrase);
  EXPECT_FALSE(damaged.error.ok());
  EXPECT_EQ(damaged.prediction, -1);

  EXPECT_FALSE(Predict("nosuch_jsonlgt", "3,4", 0, Folder(), familytest::kPassphrase).error.ok());
  auto noPath = restoreFromFile("", "pass-word");
  ASSERT_FALSE(noPath.ok());
  EXPECT_THAT(noPath.message(), ::testing::StartsWith("ERROR: you just tried to restore your model"));
}

TEST_F(LogisticFamilyTest, RunStoresTheBestModelWithItsOwnTuning) {
  Data train = TwoColumnData(40, 8), test = TwoColumnData(14, 9);
  // Labels with some noise so that candidates differ in accuracy.
  test.y[0] = 1 - test.y[0];
  test.y[1] = 1 - test.y[1];
  // Scaled here rather than in RunOn, because the check at the end needs the same scaled test
  // rows.
  ScaleAsTrained(train.x, test.x);
  const auto result = logisticregression::TrainCandidates(train.x, train.y, test.x, test.y, 8, "data/cls.csv", Folder(),
                                              familytest::kPassphrase);
  ASSERT_TRUE(result.error.ok()) << result.error.message();
  EXPECT_EQ(result.model_name, kModel);
  // Two of the 14 test labels are flipped: 12/14 is the best any model
  // reaches; always answering the training majority scores about a half.
  EXPECT_GE(result.accuracy, 0.7);
  EXPECT_LE(result.accuracy, 12.0 / 14 + 1e-9);
  const double majority = familytest::MajorityShare(train.y, test.y);
  EXPECT_GT(result.accuracy, majority + 0.15) << "majority " << majority;

  const std::string params = Read(kParams);
  // Matches the whole file: an accuracy of three decimals, then three tuning values of four
  // decimals, with no newline after them.
  EXPECT_TRUE(std::regex_match(params, std::regex(R"(mape,\d\.\d{3}\n\d+\.\d{4},\d+\.\d{4},\d+\.\d{4})")))
      << params;
  EXPECT_EQ(params.substr(0, params.find('\n')), fmt::sprintf("mape,%.3f", result.accuracy));

  auto stored = readParams(File(kParams));
  // A successful read can still hold no parameters, so both have to be checked before the value is
  // used.
  ASSERT_TRUE(stored.ok() && stored->has_value());
  auto theta = restoreFromFile(File(kModel), "pass-word");
  ASSERT_TRUE(theta.ok()) << theta.message();
  // The stored model under the stored boundary classifies the (now scaled)
  // test rows exactly as well as reported.
  std::vector<double> probabilities;
  // Computes the probabilities by hand from the weights on disk, with the intercept first, so a
  // wrong model in the file cannot hide behind the family's own scoring.
  for (const auto& row : test.x) {
    probabilities.push_back(1 / (1 + std::exp(-((*theta)[0] + (*theta)[1] * row[0] + (*theta)[2] * row[1]))));
  }
  const double boundary = (*stored)->decisionBoundary;
  const ConfusionMatrix m = CountConfusion(test.y, probabilities, boundary);
  // The boundary has been through the file's four decimals. The reported accuracy must therefore
  // belong to the boundary as stored, and not to a finer value used during the run.
  EXPECT_NEAR(m.accuracy, result.accuracy, 1e-12) << "boundary " << boundary;
}

TEST_F(LogisticFamilyTest, LaterRunReportsTheFreshScoreOfTheModelItKeeps) {
  // The parameter file claims 1.5; what counts is how well the model on disk
  // classifies these test rows, whichever of the stored and the new one it is.
  const std::vector<double> storedThetas[] = {{-9, -9, -9}, {9, 9, 9}};
  for (const auto& storedTheta : storedThetas) {
    testsupport::WriteText(File(kParams), "mape,1.500\n0.5000,0.0100,0.5000");
    WriteTheta(File(kModel), storedTheta);
    Data test = TwoColumnData(6, 15);
    const auto result = RunOn(TwoColumnData(20, 14), test, 3, Folder());
    ASSERT_TRUE(result.error.ok()) << result.error.message();
    // Repeating the claimed 1.5 would break this limit.
    EXPECT_LE(result.accuracy, 1);

    auto stored = readParams(File(kParams));
    ASSERT_TRUE(stored.ok() && stored->has_value());
    auto theta = restoreFromFile(File(kModel), "pass-word");
    ASSERT_TRUE(theta.ok()) << theta.message();
    // RunOn scaled only its own copy, so the rows must be scaled again before the stored weights
    // are applied by hand.
    Rows scaled = test.x;
    algoutils::Normalize(scaled);
    std::vector<double> probabilities;
    for (const auto& row : scaled) {
      probabilities.push_back(1 / (1 + std::exp(-((*theta)[0] + (*theta)[1] * row[0] + (*theta)[2] * row[1]))));
    }
    EXPECT_NEAR(CountConfusion(test.y, probabilities, (*stored)->decisionBoundary).accuracy, result.accuracy, 1e-12);
  }
}

TEST_F(LogisticFamilyTest, LaterRunReplacesWorseStoredFiles) {
  // Only the parameter file is planted, with the lowest accuracy and no model beside it. The run
  // has to write both files, and the accuracy line must be its own.
  testsupport::WriteText(File(kParams), "mape,0.000\n0.5000,0.0100,0.5000");
  const auto result = RunOn(TwoColumnData(20, 16), TwoColumnData(6, 17), 2, Folder());
  ASSERT_TRUE(result.error.ok()) << result.error.message();
  EXPECT_THAT(Read(kParams), ::testing::StartsWith(fmt::sprintf("mape,%.3f\n", result.accuracy)));
  EXPECT_TRUE(restoreFromFile(File(kModel), "pass-word").ok());
}

TEST_F(LogisticFamilyTest, RunRefusesWhatItCannotTrainOn) {
  struct Case {
    const char* name;
    Data train, test;
    int modelruns;
    const char* params;  // parameter file text, or nullptr for none
    const char* error;
  };
  const Data good = TwoColumnData(8, 18), goodTest = TwoColumnData(4, 19);
  Data shortLabels = good;
  // Leaves 8 rows with 7 labels, the numbers the expected message names.
  shortLabels.y.pop_back();
  const Case cases[] = {
      {"no rows", {}, goodTest, 1, nullptr, "no training rows"},
      {"no test rows", good, {}, 1, nullptr, "no test rows"},
      {"labels", shortLabels, goodTest, 1, nullptr, "8 training rows for 7 labels"},
      {"modelruns", good, goodTest, 0, nullptr, "modelruns is 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what an earlier case may have left, so a case without parameter text starts with no
    // such file.
    std::filesystem::remove(File(kParams));
    if (c.params) testsupport::WriteText(File(kParams), c.params);
    const auto result = RunOn(c.train, c.test, c.modelruns, Folder());
    ASSERT_FALSE(result.error.ok());
    EXPECT_THAT(result.error.message(), ::testing::HasSubstr(c.error));
    // An accuracy of -1 and an empty name are how a failed run is told from a model that merely
    // scores badly.
    EXPECT_EQ(result.accuracy, -1);
    EXPECT_EQ(result.model_name, "");
  }
  EXPECT_FALSE(Exists(kModel));

  // A parameter file that cannot be read is a first run.
  for (const char* params : {"mape,0.900\n0.5,0.1", "mape\n0.5,0.1,0.5"}) {
    SCOPED_TRACE(params);
    testsupport::WriteText(File(kParams), params);
    const auto result = RunOn(good, goodTest, 1, Folder());
    ASSERT_TRUE(result.error.ok()) << result.error.message();
    EXPECT_THAT(Read(kParams), ::testing::StartsWith(fmt::sprintf("mape,%.3f\n", result.accuracy)));
    EXPECT_TRUE(restoreFromFile(File(kModel), "pass-word").ok());
    // Lets the second text start without a stored model too.
    std::filesystem::remove(File(kModel));
  }
}

TEST_F(LogisticFamilyTest, ModelThatCannotBeSealedFailsAndStoresNothing) {
  // The folder does not exist, so the sealed model cannot be written. The parameter file must then
  // be missing as well, since tuning without its model would mislead a later run.
  const auto result = RunOn(TwoColumnData(12, 20), TwoColumnData(4, 21), 1, File("missing-folder"));
  ASSERT_FALSE(result.error.ok());
  EXPECT_EQ(result.error.message(), "Error: encrypting - logistics");
  EXPECT_EQ(result.accuracy, -1);
  EXPECT_FALSE(core::FileExists(File(std::string("missing-folder/") + kParams)));
}

// A model that takes its rows as they are: its file holds {"unscaled":[...]},
// it predicts on the row itself and reads back with its kind.
TEST_F(LogisticFamilyTest, AModelOnRowsAsTheyArePredictsWithoutScaling) {
  ASSERT_TRUE(WriteModel(File(kModel), {0, 1, 1}, "pass-word", /*scalesRows=*/false).ok());
  auto plain = modelfiles::DecryptFile(File(kModel), "pass-word");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, R"({"unscaled":[0,1,1]})");
  auto stored = restoreModel(File(kModel), "pass-word");
  ASSERT_TRUE(stored.ok()) << stored.message();
  EXPECT_FALSE(stored->scales_rows);
  EXPECT_EQ(stored->theta, (std::vector<double>{0, 1, 1}));
  const auto predicted = Predict(kModel, "3,4", 0, Folder(), familytest::kPassphrase);
  ASSERT_TRUE(predicted.error.ok()) << predicted.error.message();
  // Without scaling z is 3 + 4 = 7, which gives 0.999.
  EXPECT_DOUBLE_EQ(predicted.prediction, Rounded(7));  // scaled, 3,4 would give 0.802

  // Writing the default kind over the same path gives a bare array. The form of the JSON alone
  // tells the kinds apart: an array is a model that scales its rows, an object with "unscaled" one
  // that does not.
  WriteTheta(File(kModel), {0, 1, 1});
  plain = modelfiles::DecryptFile(File(kModel), "pass-word");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, "[0,1,1]");
  stored = restoreModel(File(kModel), "pass-word");
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(stored->scales_rows);
}

// Converged candidates on the file's rows: the model classifies the raw rows,
// is stored as one that takes them so, and a training on scaled rows counts
// it as absent (and the other way round).
TEST_F(LogisticFamilyTest, ConvergedCandidatesOnRowsAsGivenStoreThatKind) {
  const Data train = TwoColumnData(40, 21), test = TwoColumnData(16, 22);
  std::string console;
  algoutils::FamilyResult result;
  {
    // Collects the console lines in the string while it lives. The surrounding block ends the hold
    // before the checks run.
    console::HoldLines hold(&console);
    // The rows go in raw, not through RunOn, which would scale them; the last argument tells the
    // family so, and the stored model must carry that kind.
    result = TrainCandidates(train.x, train.y, test.x, test.y, 3, "data/cls.csv", Folder(), familytest::kPassphrase, {},
                             /*newtonSteps=*/50, /*rowsAsGiven=*/true);
  }
  ASSERT_TRUE(result.error.ok()) << result.error.message();
  EXPECT_GE(result.accuracy, 0.9);
  auto stored = restoreModel(File(kModel), familytest::kPassphrase);
  ASSERT_TRUE(stored.ok()) << stored.message();
  EXPECT_FALSE(stored->scales_rows);
  ExpectStoredModelClassifies(test);

  {
    console::HoldLines hold(&console);
    // Finds the raw-row model left by the first run. Its weights do not fit scaled rows, so it is
    // not compared but replaced, and the stored kind changes.
    ASSERT_TRUE(RunOn(train, test, 1, Folder()).error.ok());
  }
  EXPECT_THAT(console, ::testing::HasSubstr("cls_jsonlgt takes rows as they are and counts as absent"));
  stored = restoreModel(File(kModel), familytest::kPassphrase);
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(stored->scales_rows);
  {
    console::HoldLines hold(&console);
    // Goes the other way: the file now holds the scaled kind from the step before, so these three
    // runs must stay in this order.
    ASSERT_TRUE(TrainCandidates(train.x, train.y, test.x, test.y, 1, "data/cls.csv", Folder(), familytest::kPassphrase,
                                {}, 50, true)
                    .error.ok());
  }
  EXPECT_THAT(console, ::testing::HasSubstr("cls_jsonlgt takes rows scaled to unit length and counts as absent"));
}

}  // namespace
}  // namespace logisticregression
