/*
 * Trains boosting models end to end and checks what is returned and what is left on disk. Rungb
 * fits the requested number of sub-models, sets the best against a freshly scored stored model,
 * and then either replaces the model and its parameter file or leaves both alone. The tests plant
 * these files in a temporary folder, train on small formula or constant data, and compare the
 * outcome with the files afterwards. Others call dogb directly to fit one given configuration,
 * mainly to show that a seeded configuration repeats its model.
 */
#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/json.h"
#include "data/accuracy.h"
#include "families/gradientboost/gradientboost.h"
#include "families/gradientboost/param_file.h"
#include "families/symreg/model_file.h"
#include "core/console_hold.h"
#include "support/predict_text.h"
#include "families/symreg/symreg.h"
#include "gpestimator/gp.h"
#include "support/family_fixture.h"

namespace {

using Data = familytest::ColumnData;
using GBTest = familytest::FamilyTest;

constexpr double kTuner = 0.8;

// The data is handed over in memory, and the CSV path supplies the model name: sales.csv leads to
// the sales_jsongb that the tests look for.
gradientboost::RungbOutcome Train(const std::string& folder, const Data& train, const Data& test, int modelruns,
                           const std::string& passphrase = familytest::kPassphrase) {
  return gradientboost::Rungb(train.X, train.y, test.X, test.y, "/data/sales.csv", "y", modelruns, 5, 0, kTuner,
                       folder, passphrase);
}

// The accuracy is taken as text so that a planted file can later be compared byte for byte,
// trailing zeros included.
std::string StoredParams(const std::string& mapeText, const std::string& config = familytest::kBoostingSmallConfig) {
  return "mape," + mapeText + "\n" + config;
}

std::string RowText(const Data& data, size_t row) {
  std::string text;
  // Seventeen digits let the prediction entry read back exactly the doubles that the model is
  // given directly.
  for (const auto& column : data.X) text += (text.empty() ? "" : ",") + fmt::sprintf("%.17g", column[row]);
  return text;
}

TEST_F(GBTest, FirstTrainingStoresTheBestAndPredictsItBack) {
  const Data train = familytest::FormulaData(0, 30);
  const Data test = familytest::FormulaData(30, 10);
  std::string console;
  // The lambda ends the hold as soon as the training returns, so the console text is complete
  // before it is searched.
  const gradientboost::RungbOutcome outcome = [&] {
    console::HoldLines hold(&console);
    return Train(Folder(), train, test, 1);
  }();
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  EXPECT_EQ(outcome.result.model_name, "sales_jsongb");
  // Each configuration tried is counted on the console.
  EXPECT_NE(console.find("Progress gradient boosting - 1 of 1 candidates done"), std::string::npos) << console;
  ASSERT_EQ(outcome.nodes.size(), 1u);
  const gradientboost::node& best = outcome.nodes.front();
  ASSERT_TRUE(best.model);
  ASSERT_GT(best.mape, algoutils::kNoAccuracy);
  EXPECT_EQ(outcome.result.accuracy, best.mape);
  // A configuration that was drawn is kept in fc. A replayed one leaves fc empty, which a later
  // test uses to tell the two apart.
  ASSERT_TRUE(best.fc.has_value());
  EXPECT_EQ(*best.fc, best.bestconfig);
  EXPECT_EQ(best.sbfit, gradientboost::FitParameterText(best.bestconfig));
  // The model may hold fewer programs than there are rounds, since early stopping and the use of
  // the best rounds can shorten it.
  EXPECT_LE(best.model->Programs.size(), best.bestconfig.nRounds);

  // The file must hold the accuracy with three decimals and then the configuration text, with no
  // line end after it.
  EXPECT_EQ(testsupport::ReadText(dir_.File("sales_jsongb_.param")),
            fmt::sprintf("mape,%.3f\n", best.mape) + best.sbfit);
  // The stored model predicts what the fitted one does, through the
  // symbolic-regression prediction entry.
  for (size_t row : {0u, 7u}) {
    const algoutils::PredictionResult predicted =
        familytest::PredictText(symreg::Open, "sales_jsongb", RowText(test, row), 0, Folder(), familytest::kPassphrase);
    ASSERT_TRUE(predicted.error.ok()) << predicted.error.message();
    // The matrix is laid out by column, so a single row becomes three columns of one value each.
    const auto expected = best.model->Predict(symreg::op::Matrix{{test.X[0][row]}, {test.X[1][row]}, {test.X[2][row]}}, false);
    ASSERT_TRUE(expected.ok());
    EXPECT_DOUBLE_EQ(predicted.prediction, expected->front()) << row;
  }
}

// The targets follow y = x0 x1 + 2 x2 + 5 exactly. A seeded stored
// configuration replayed as the only sub-model makes the fit repeatable; it
// must come near the formula and far above predicting the training mean.
TEST_F(GBTest, ExactFormulaIsApproachedAndBeatsTheMean) {
  const Data train = familytest::FormulaData(0, 30), test = familytest::FormulaData(30, 10);
  double sum = 0;
  for (double v : train.y) sum += v;
  // The baseline predicts the training mean for every test row. It is scored by Forecastaccuracy
  // with the same tuner, so the two accuracies can be compared.
  const double meanAccuracy = algoutils::Forecastaccuracy(
      test.y, std::vector<double>(test.y.size(), sum / static_cast<double>(train.y.size())), kTuner);
  // The planted file makes the single run a replay with a fixed seed. Without it the configuration
  // would be drawn at random and the bound of 0.9 could not be relied on.
  testsupport::WriteText(dir_.File("sales_jsongb_.param"), StoredParams("0.100", familytest::kBoostingFittingConfig));
  const gradientboost::RungbOutcome outcome = Train(Folder(), train, test, 1);
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  EXPECT_GT(outcome.result.accuracy, 0.9);
  EXPECT_GT(outcome.result.accuracy, meanAccuracy + 0.05) << "mean " << meanAccuracy;
}

TEST_F(GBTest, LaterTrainingReplaysTheStoredConfigurationAndKeepsTheBetter) {
  // Constant training targets leave every round without a gradient: the model
  // predicts 10 where the test rows hold 15, an accuracy of about 0.667.
  const Data train = familytest::ConstantData(0, 30, 10);
  const Data test = familytest::ConstantData(30, 8, 15);
  struct Case {
    const char* stored;  // the accuracy the parameter file claims
    bool exactModel;     // a stored model predicting 15, which scores 1
    bool rewritten;
  };
  // The claimed accuracies point the wrong way on purpose. The first file claims little but has a
  // perfect model, which must stay; the second claims more than the new 0.667 but has no model, so
  // it must be replaced.
  for (const Case c : {Case{"0.100", true, false}, Case{"0.912", false, true}}) {
    SCOPED_TRACE(c.stored);
    // A folder of its own keeps the model written for the first case from being found by the
    // second.
    testsupport::TempDir folder;
    const std::string paramPath = (folder.path() / "sales_jsongb_.param").string();
    const std::string modelPath = (folder.path() / "sales_jsongb").string();
    testsupport::WriteText(paramPath, StoredParams(c.stored));
    if (c.exactModel) {
      auto gp = std::make_shared<symreg::GP>();
      gp->LossMetric = std::make_shared<symreg::metrics::MSE>();
      // A program consisting of the constant 15 matches the test targets exactly, so its fresh
      // score is 1 and no new model can beat it.
      ASSERT_TRUE(symreg::writeProgram(symreg::Program(gp, symreg::op::Const(15)), modelPath, "",
                                       familytest::kPassphrase)
                      .ok());
    }
    // Keeping the bytes shows later that the file was not written again, which equal predictions
    // alone would not prove.
    const std::string modelBefore = c.exactModel ? testsupport::ReadText(modelPath) : "";
    const gradientboost::RungbOutcome outcome = Train(folder.path().string(), train, test, 2);
    ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
    ASSERT_EQ(outcome.nodes.size(), 2u);
    // Exactly one sub-model replayed the stored text; the other was drawn around it.
    const auto replayed = std::find_if(outcome.nodes.begin(), outcome.nodes.end(),
                                       [](const gradientboost::node& n) { return !n.fc.has_value(); });
    ASSERT_NE(replayed, outcome.nodes.end());
    EXPECT_EQ(replayed->sbfit, familytest::kBoostingSmallConfig);
    EXPECT_EQ(std::count_if(outcome.nodes.begin(), outcome.nodes.end(),
                            [](const gradientboost::node& n) { return n.fc.has_value(); }),
              1);
    const gradientboost::node& best = outcome.nodes.front();
    ASSERT_TRUE(best.model);
    // The best sub-model has to stand first in the nodes, and the checks here and in the other
    // tests rely on that order.
    for (const gradientboost::node& n : outcome.nodes) EXPECT_GE(best.mape, n.mape);
    // Predicting 10 for 15 misses by 5, a third of the target, which leaves an accuracy of about
    // two thirds.
    EXPECT_NEAR(best.mape, 2.0 / 3.0, 0.05);

    if (c.rewritten) {
      // The claimed 0.912 has no model behind it: the new best is stored.
      EXPECT_EQ(outcome.result.accuracy, best.mape);
      EXPECT_EQ(testsupport::ReadText(paramPath), fmt::sprintf("mape,%.3f\n", best.mape) + best.sbfit);
      EXPECT_TRUE(std::filesystem::exists(modelPath));
    } else {
      // The stored model's fresh score, not the 0.100 its parameter file claims.
      EXPECT_EQ(outcome.result.accuracy, 1.0);
      // The old claim of 0.100 stays in the file even though the stored model has just scored 1.0,
      // because nothing is rewritten when it wins.
      EXPECT_EQ(testsupport::ReadText(paramPath), StoredParams(c.stored));
      EXPECT_EQ(testsupport::ReadText(modelPath), modelBefore);
    }
  }
}

TEST_F(GBTest, ReplayingASeededConfigurationRepeatsTheModel) {
  const Data train = familytest::FormulaData(0, 30);
  const Data test = familytest::FormulaData(30, 10);
  testsupport::WriteText(dir_.File("sales_jsongb_.param"), StoredParams("0.500"));
  const gradientboost::fitCmd stored = gradientboost::readparamsGB("sales_jsongb", Folder()).config;
  const auto first = gradientboost::dogb(stored, "", "", train.X, train.y, test.X, test.y, kTuner);
  const auto second = gradientboost::dogb(stored, "", "", train.X, train.y, test.X, test.y, kTuner);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->mape, second->mape);
  // Two different models could share a score, so their JSON forms are compared as well.
  EXPECT_EQ(core::json::Marshal(*first->model->MarshalJSON()), core::json::Marshal(*second->model->MarshalJSON()));
}

// The polish's stopping settings travel from the configuration to every
// round: stopping each polish early changes the fitted model.
TEST_F(GBTest, PolishStoppingSettingsReachTheRounds) {
  const Data train = familytest::FormulaData(0, 30);
  const Data test = familytest::FormulaData(30, 10);
  testsupport::WriteText(dir_.File("sales_jsongb_.param"),
                         StoredParams("0.100", familytest::kBoostingFittingConfig));
  const gradientboost::fitCmd stored = gradientboost::readparamsGB("sales_jsongb", Folder()).config;
  // A failed fit returns an empty text, which would differ from the usual model and satisfy the
  // comparison below. The check inside the lambda makes the test fail in that case.
  auto fitted = [&](const gradientboost::fitCmd& cmd) {
    const auto fit = gradientboost::dogb(cmd, "", "", train.X, train.y, test.X, test.y, kTuner);
    EXPECT_TRUE(fit.ok()) << fit.message();
    return fit.ok() ? core::json::Marshal(*fit->model->MarshalJSON()) : std::string();
  };
  const std::string usual = fitted(stored);
  // Each case changes one stopping setting: the budget of evaluations, the number of generations
  // looked back on, or the gain that counts as progress.
  const struct {
    const char* what;
    void (*change)(gradientboost::fitCmd&);
  } cases[] = {
      {"one evaluation", [](gradientboost::fitCmd& cmd) { cmd.polishEvaluations = 1; }},
      {"a one-generation window", [](gradientboost::fitCmd& cmd) { cmd.polishProgressGenerations = 1; }},
      {"any gain counts as none", [](gradientboost::fitCmd& cmd) { cmd.polishProgressTolerance = 1e9; }},
  };
  for (const auto& c : cases) {
    // Starting from a new copy of the stored configuration keeps one case's change out of the
    // next.
    gradientboost::fitCmd changed = stored;
    c.change(changed);
    EXPECT_NE(fitted(changed), usual) << c.what;
  }
}

// A training stores the model of its best sub-model; replaying that
// sub-model's stored configuration (its seed included) fits the same model
// again, polishing within its evaluation budget and all.
TEST_F(GBTest, ReplayingTheStoredConfigurationRefitsTheStoredModel) {
  const Data train = familytest::FormulaData(0, 30);
  const Data test = familytest::FormulaData(30, 10);
  testsupport::WriteText(dir_.File("sales_jsongb_.param"),
                         StoredParams("0.100", familytest::kBoostingFittingConfig));
  const gradientboost::RungbOutcome outcome = Train(Folder(), train, test, 1);
  ASSERT_TRUE(outcome.result.error.ok()) << outcome.result.error.message();
  const auto stored = symreg::readModel(dir_.File("sales_jsongb"), familytest::kPassphrase);
  ASSERT_TRUE(stored.ok()) << stored.message();
  ASSERT_TRUE(stored->Model);
  // The file is read after the training, when it belongs to the model that was just stored.
  const gradientboost::fitCmd config = gradientboost::readparamsGB("sales_jsongb", Folder()).config;
  const auto replayed = gradientboost::dogb(config, "", "", train.X, train.y, test.X, test.y, kTuner);
  ASSERT_TRUE(replayed.ok()) << replayed.message();
  // The predictions must be equal to the last bit for training and test rows alike, so neither
  // storing the model nor replaying its configuration may alter a constant.
  for (const Data* data : {&train, &test}) {
    const auto fromFile = stored->Model->Predict(data->X, false);
    const auto fromReplay = replayed->model->Predict(data->X, false);
    ASSERT_TRUE(fromFile.ok() && fromReplay.ok());
    EXPECT_EQ(*fromFile, *fromReplay);
  }
}

TEST_F(GBTest, FailuresLeaveTheStoredFilesAlone) {
  const Data train = familytest::FormulaData(0, 30);
  const Data test = familytest::FormulaData(30, 10);
  std::string noIndividuals = familytest::kBoostingSmallConfig;
  // The 12 characters replaced are the member name with its quotes, the colon and the number 20. A
  // population of 0 makes the fit fail, so the single replay in the second case leaves no usable
  // sub-model.
  noIndividuals.replace(noIndividuals.find("\"popSize\":20"), 12, "\"popSize\":0");
  struct Case {
    const char* what;
    std::string params;
    int modelruns;
    // A null text skips the comparison of the message; the run must still report an error.
    const char* error;
  };
  const Case cases[] = {
      // An unreadable parameter file is no failure: it trains as a first run
      // (see the fresh-score tests of every family).
      {"no sub-model", StoredParams("0.100"), 0, nullptr},
      {"every sub-model failed", StoredParams("0.100", noIndividuals), 1, nullptr},
  };
  for (const Case& c : cases) {
    testsupport::TempDir folder;
    const std::string paramPath = (folder.path() / "sales_jsongb_.param").string();
    testsupport::WriteText(paramPath, c.params);
    const gradientboost::RungbOutcome outcome = Train(folder.path().string(), train, test, c.modelruns);
    ASSERT_FALSE(outcome.result.error.ok()) << c.what;
    if (c.error) {
      EXPECT_EQ(outcome.result.error.message(), c.error) << c.what;
    }
    // A failed training returns the accuracy -1, no name and no nodes, so a caller cannot take it
    // for a result. The planted file stays as it was and no model file appears.
    EXPECT_EQ(outcome.result.accuracy, -1) << c.what;
    EXPECT_EQ(outcome.result.model_name, "") << c.what;
    EXPECT_TRUE(outcome.nodes.empty()) << c.what;
    EXPECT_EQ(testsupport::ReadText(paramPath), c.params) << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "sales_jsongb")) << c.what;
  }
}

TEST_F(GBTest, AModelThatCannotBeSealedRestoresTheParameterFile) {
  const Data train = familytest::FormulaData(0, 30);
  const Data test = familytest::FormulaData(30, 10);
  // The claim of 0.001 has no model behind it, so the new model wins and the run gets as far as
  // storing it.
  testsupport::WriteText(dir_.File("sales_jsongb_.param"), StoredParams("0.001"));
  const gradientboost::RungbOutcome outcome = Train(Folder(), train, test, 1, "");  // sealing refuses ""
  ASSERT_FALSE(outcome.result.error.ok());
  EXPECT_EQ(outcome.result.error.message(), "Error: Cannot write algorithm - symreg gb");
  // The old text must be back after the failed write, or the file would describe a model that was
  // never stored.
  EXPECT_EQ(testsupport::ReadText(dir_.File("sales_jsongb_.param")), StoredParams("0.001"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "sales_jsongb"));
}

TEST_F(GBTest, ExactlyTwoTestRowsStoreNothing) {
  const Data train = familytest::FormulaData(0, 30);
  // With two test rows the sub-models are fitted but get no accuracy, so none of them can count as
  // better than what is stored.
  const Data test = familytest::FormulaData(30, 2);
  testsupport::WriteText(dir_.File("sales_jsongb_.param"), StoredParams("0.100"));
  const gradientboost::RungbOutcome outcome = Train(Folder(), train, test, 2);
  // Having nothing to store is not an error here: the run succeeds, returns both sub-models and
  // leaves the planted file alone.
  ASSERT_TRUE(outcome.result.error.ok());
  ASSERT_EQ(outcome.nodes.size(), 2u);
  for (const gradientboost::node& n : outcome.nodes) EXPECT_EQ(n.mape, algoutils::kNoAccuracy);
  // The claimed 0.100 has no model behind it, and no new model has a score.
  EXPECT_EQ(outcome.result.accuracy, algoutils::kNoAccuracy);
  EXPECT_EQ(testsupport::ReadText(dir_.File("sales_jsongb_.param")), StoredParams("0.100"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "sales_jsongb"));
}

TEST_F(GBTest, DogbRefusesALossWithoutGradients) {
  const Data train = familytest::FormulaData(0, 10);
  // No parameter file has this name, so the read gives the default configuration. Its error is
  // ignored, and the loss is then the one thing changed.
  gradientboost::fitCmd cmd = gradientboost::readparamsGB("none", Folder()).config;
  cmd.lossName = "r2";
  // The training rows serve as test rows too, because the loss is to be refused whatever the data.
  const auto fitted = gradientboost::dogb(cmd, "", "", train.X, train.y, train.X, train.y, kTuner);
  ASSERT_FALSE(fitted.ok());
  EXPECT_EQ(fitted.message(), "The 'r2' metric can't be used for gradient boosting because it is not differentiable");
}

}  // namespace
