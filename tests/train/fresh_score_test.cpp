// Every family judges the model an earlier training of the same key left by a
// fresh score on the current test rows: the accuracy it reports is always the
// accuracy that the model on disk really has on those rows, whether the CSV
// file changed, the stored parameter file claims more than its model can do,
// or the stored model cannot be read at all.
#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "data/accuracy.h"
#include "data/family_result.h"
#include "data/numeric.h"
#include "families/gradientboost/gradientboost.h"
#include "families/lineargradient/lineargradient.h"
#include "families/linearregression/linearregression.h"
#include "families/logisticregression/confusion_matrix.h"
#include "families/logisticregression/logisticregression.h"
#include "families/neuraltarn/neuraltarn.h"
#include "families/ridgereg/ridgereg.h"
#include "families/symreg/symreg.h"
#include "support/family_fixture.h"
#include "support/temp_dir.h"

namespace {

using familytest::Rows;
constexpr double kTuner = 0.8;

struct Split {
  Rows xtrain, xtest;
  std::vector<double> ytrain, ytest;
};

symreg::op::Matrix Columns(const Rows& rows) {
  symreg::op::Matrix columns(rows.front().size());
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) columns[c].push_back(row[c]);
  }
  return columns;
}

// 30 training and 10 test rows of inputs a in [1, 10), b in [1, 5) with the
// target target(a, b).
Split MakeSplit(uint64_t seed, const std::function<double(double, double)>& target) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> a(1, 10), b(1, 5);
  Split split;
  for (int i = 0; i < 40; ++i) {
    const double ai = a(rng), bi = b(rng);
    (i < 30 ? split.xtrain : split.xtest).push_back({ai, bi});
    (i < 30 ? split.ytrain : split.ytest).push_back(target(ai, bi));
  }
  return split;
}

// The test row as the orchestrator sends it to a prediction entry.
std::string RowText(const std::vector<double>& row) {
  return fmt::sprintf("%.5f,%.5f", row[0], row[1]);
}

struct Family {
  const char* name;
  const char* model;           // model file name for the CSV file stale.csv
  const char* staleParams;     // a parameter file that claims an accuracy no stored model has
  bool classifier;
  std::function<algoutils::FamilyResult(const Split&, const std::string& folder,
                                        const std::string& passphrase)>
      train;
  std::function<algoutils::PredictionResult(const std::string& model, const std::string& row, int usedeploy,
                                            const std::string& folder, const std::string& passphrase)>
      predict;
};

const std::string kCsv = "data/stale.csv";
// Small stored configurations whose parameter files claim 0.999.
const std::string kStaleSymregParams = std::string("mape,0.999\n") + familytest::kSymregSmallConfig;
const std::string kStaleBoostingParams = std::string("mape,0.999\n") + familytest::kBoostingSmallConfig;

std::vector<Family> Families() {
  return {
      {"gradient descent", "stale_jsonlgr", "alpha,0.800,mape,0.999", false,
       [](const Split& s, const std::string& f, const std::string& p) {
         return lineargradient::Run(s.xtrain, s.ytrain, s.xtest, s.ytest, kCsv, "y", 1, 1, kTuner, f, p);
       },
       lineargradient::PredictVanta},
      {"least squares", "stale_jsonlrg", nullptr, false,
       [](const Split& s, const std::string& f, const std::string& p) {
         return linearregression::Run(s.xtrain, s.ytrain, s.xtest, s.ytest, kCsv, "y", 1, 1, kTuner, f, p);
       },
       linearregression::PredictVanta},
      {"ridge", "stale_jsonrdg", "penalty,0.500,mape,0.999", false,
       [](const Split& s, const std::string& f, const std::string& p) {
         return ridgereg::Run(s.xtrain, s.ytrain, s.xtest, s.ytest, kCsv, "y", 1, kTuner, f, p);
       },
       ridgereg::PredictVanta},
      {"symbolic regression", "stale_jsongp", kStaleSymregParams.c_str(), false,
       [](const Split& s, const std::string& f, const std::string& p) {
         return symreg::Run(Columns(s.xtrain), s.ytrain, Columns(s.xtest), s.ytest, kCsv, "y", 1, 1, 0,
                            kTuner, f, p);
       },
       symreg::Predict},
      {"boosting", "stale_jsongb", kStaleBoostingParams.c_str(), false,
       [](const Split& s, const std::string& f, const std::string& p) {
         return symreg::Rungb(Columns(s.xtrain), s.ytrain, Columns(s.xtest), s.ytest, kCsv, "y", 1, 1, 0,
                              kTuner, f, p)
             .result;
       },
       symreg::Predict},
      {"logistic", "stale_jsonlgt", "mape,0.999\n0.5000,0.0100,0.5000", true,
       [](const Split& s, const std::string& f, const std::string& p) {
         Rows xtrain = s.xtrain, xtest = s.xtest;
         return logisticregression::Run(xtrain, s.ytrain, xtest, Columns(s.xtest), {"a", "b"}, {}, s.ytest, 1,
                                        kCsv, f, p);
       },
       logisticregression::Predict},
      {"network", "stale_jsonnn", "mape,0.999\n0.1000,0.1000,0.0005,0.1000,0.0000,4", true,
       [](const Split& s, const std::string& f, const std::string& p) {
         Rows xtrain = s.xtrain, xtest = s.xtest;
         algoutils::Normalize(xtrain);
         algoutils::Normalize(xtest);
         return neuraltarn::Run(xtrain, s.ytrain, xtest, s.ytest, xtrain, kCsv, "y", 1, 1, 1, kTuner, f, p)
             .result;
       },
       [](const std::string& model, const std::string& row, int usedeploy, const std::string& folder,
          const std::string& passphrase) {
         return neuraltarn::PredictVanta(model, row, usedeploy, folder, passphrase, neuraltarn::Echo::kQuiet);
       }},
  };
}

// The decision boundary the logistic parameter file stores (its last value).
double StoredBoundary(const std::string& paramPath) {
  const std::string text = testsupport::ReadText(paramPath);
  return std::stod(text.substr(text.rfind(',') + 1));
}

// The accuracy on the test rows of the model on disk, from the family's own
// prediction entry, as the orchestrator's predictions file would show it.
double OnDiskAccuracy(const Family& family, const Split& split, const std::string& folder,
                      const std::string& passphrase = familytest::kPassphrase) {
  std::vector<double> predictions;
  for (const auto& row : split.xtest) {
    const algoutils::PredictionResult predicted =
        family.predict(family.model, RowText(row), 0, folder, passphrase);
    EXPECT_TRUE(predicted.error.ok()) << family.name << ": " << predicted.error.message();
    predictions.push_back(predicted.prediction);
  }
  if (std::string(family.model).ends_with("lgt")) {
    const std::string params = folder + "/" + family.model + "_.param";
    return logisticregression::CountConfusion(split.ytest, predictions, StoredBoundary(params)).accuracy;
  }
  if (std::string(family.model).ends_with("nn")) {
    for (double& p : predictions) p = algoutils::ToFixed(p, 3);
  }
  return algoutils::Forecastaccuracy(split.ytest, predictions, kTuner);
}

// Every family trains in a folder of its own (made in the test), with the
// fixture's passphrase.
using FreshScoreTest = familytest::FamilyTest;

TEST_F(FreshScoreTest, ReportedAccuracyIsTheAccuracyOfTheModelOnDisk) {
  const Split regression1 = MakeSplit(1, [](double a, double b) { return 3 * a + 2 * b + 5; });
  const Split regression2 = MakeSplit(2, [](double a, double b) { return 100 - 3 * a + 9 * b; });
  const Split classes1 = MakeSplit(3, [](double a, double b) { return a > 2 * b ? 1.0 : 0.0; });
  const Split classes2 = MakeSplit(4, [](double a, double b) { return a > 2 * b ? 0.0 : 1.0; });

  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string modelPath = dir.File(family.model);
    const Split& first = family.classifier ? classes1 : regression1;
    const Split& changed = family.classifier ? classes2 : regression2;

    // A parameter file that claims an accuracy no model on disk has.
    if (family.staleParams) testsupport::WriteText(modelPath + "_.param", family.staleParams);
    algoutils::FamilyResult result = family.train(first, folder, familytest::kPassphrase);
    ASSERT_TRUE(result.error.ok()) << result.error.message();
    ASSERT_TRUE(core::FileExists(modelPath));
    EXPECT_NEAR(result.accuracy, OnDiskAccuracy(family, first, folder), 5e-4) << "claimed stale accuracy";

    // The CSV file changed: the stored model is scored on the new rows.
    result = family.train(changed, folder, familytest::kPassphrase);
    ASSERT_TRUE(result.error.ok()) << result.error.message();
    EXPECT_NEAR(result.accuracy, OnDiskAccuracy(family, changed, folder), 5e-4) << "changed file";

    // A stored model that cannot be read counts as absent and is replaced.
    familytest::Damage(modelPath);
    result = family.train(changed, folder, familytest::kPassphrase);
    ASSERT_TRUE(result.error.ok()) << result.error.message();
    EXPECT_NEAR(result.accuracy, OnDiskAccuracy(family, changed, folder), 5e-4) << "damaged model";
  }
}

// Each family seals and opens its model file with the passphrase it is
// handed: a model sealed with another one does not predict, and a training
// handed another one treats it as absent and replaces it.
TEST_F(FreshScoreTest, EachFamilyUsesThePassphraseItIsHanded) {
  const Split regression = MakeSplit(7, [](double a, double b) { return 3 * a + 2 * b + 5; });
  const Split classes = MakeSplit(8, [](double a, double b) { return a > 2 * b ? 1.0 : 0.0; });
  const std::string first = "first passphrase";
  const std::string second = "second passphrase";
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    const Split& data = family.classifier ? classes : regression;
    const std::string row = RowText(data.xtest.front());
    ASSERT_TRUE(family.train(data, folder, first).error.ok());
    EXPECT_TRUE(family.predict(family.model, row, 0, folder, first).error.ok());
    EXPECT_FALSE(family.predict(family.model, row, 0, folder, second).error.ok());

    const algoutils::FamilyResult result = family.train(data, folder, second);
    ASSERT_TRUE(result.error.ok()) << result.error.message();
    EXPECT_FALSE(family.predict(family.model, row, 0, folder, first).error.ok()) << "model not replaced";
    EXPECT_NEAR(result.accuracy, OnDiskAccuracy(family, data, folder, second), 5e-4);
  }
}

TEST_F(FreshScoreTest, UnreadableParameterFileTrainsAsAFirstRun) {
  const Split regression = MakeSplit(5, [](double a, double b) { return 3 * a + 2 * b + 5; });
  const Split classes = MakeSplit(6, [](double a, double b) { return a > 2 * b ? 1.0 : 0.0; });
  for (const Family& family : Families()) {
    // Least squares keeps no parameter file; symbolic regression always took
    // an unreadable one for a first run (and its first run is the slowest).
    if (!family.staleParams || std::string(family.model).ends_with("gp")) continue;
    SCOPED_TRACE(family.name);
    testsupport::TempDir dir;
    const std::string modelPath = dir.File(family.model);
    testsupport::WriteText(modelPath + "_.param", "mape\nnot,a,parameter,file");
    const Split& data = family.classifier ? classes : regression;
    const algoutils::FamilyResult result = family.train(data, dir.path().string(), familytest::kPassphrase);
    ASSERT_TRUE(result.error.ok()) << result.error.message();
    ASSERT_TRUE(core::FileExists(modelPath));
    EXPECT_NEAR(result.accuracy, OnDiskAccuracy(family, data, dir.path().string()), 5e-4);
    EXPECT_NE(testsupport::ReadText(modelPath + "_.param"), "mape\nnot,a,parameter,file");
  }
}

}  // namespace
