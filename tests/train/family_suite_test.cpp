// The scenarios every model family shares, run for every family the registry
// holds (families::kAllFamilies): a new family gets them by being registered.
//
// Every family judges the model an earlier training of the same key left by a
// fresh score on the current test rows: the accuracy it reports is always the
// accuracy that the model on disk really has on those rows, whether the CSV
// file changed, the stored parameter file claims more than its model can do,
// or the stored model cannot be read at all. Its stored model predicts alike
// once it is opened again from disk, a model file that cannot be written is an
// error that leaves the parameter file as it was (the model is stored first),
// it seals with the passphrase it is handed, and a training after the first
// tries the stored configuration first.
#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/files.h"
#include "data/accuracy.h"
#include "data/family_result.h"
#include "data/numeric.h"
#include "data/confusion_matrix.h"
#include "families/registry/family_registry.h"
#include "modelfiles/file_cache.h"
#include "support/family_fixture.h"
#include "support/predict_text.h"
#include "support/temp_dir.h"
#include "train/extended_competition.h"

namespace {

using familytest::Rows;
constexpr double kTuner = 0.8;
const std::string kCsv = "data/stale.csv";

struct Split {
  Rows xtrain, xtest;
  std::vector<double> ytrain, ytest;
};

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

// Model names live as long as the test binary, so a Family may point at them.
std::deque<std::string>& ModelNames() {
  static std::deque<std::string> names;
  return names;
}

struct Family {
  const families::FamilyEntry* entry;
  const char* model;        // model file name for the CSV file stale.csv
  const char* staleParams;  // a parameter file that claims an accuracy no stored model has
  bool classifier;
  const char* name() const { return entry->display_name; }

  // Trains as the orchestrators do: the classifiers on the rows scaled for
  // them, the trees on the rows as they are.
  core::Result<familyio::FamilyOutcome> train(const Split& s, const std::string& folder,
                                              const std::string& passphrase, int modelruns = 1) const {
    base::Dataset data = familytest::DatasetOf(s.xtrain, s.ytrain, s.xtest, s.ytest);
    if (classifier && train::LearnsScaledRows(entry)) families::ScaleForClassifiers(data);
    return entry->train(data, {.filename = kCsv,
                               .depvar = "y",
                               .modelruns = modelruns,
                               .searchtuner = kTuner,
                               .models_folder = folder,
                               .passphrase = passphrase});
  }
  algoutils::PredictionResult predict(const std::string& model, const std::string& row, int usedeploy,
                                      const std::string& folder, const std::string& passphrase) const {
    return familytest::PredictText(entry->open, model, row, usedeploy, folder, passphrase, /*echo=*/false);
  }
};

// Small stored configurations whose parameter files claim 0.999.
const std::string kStaleSymregParams = std::string("mape,0.999\n") + familytest::kSymregSmallConfig;
const std::string kStaleBoostingParams = std::string("mape,0.999\n") + familytest::kBoostingSmallConfig;

// Parameter files, in each family's own format, that claim an accuracy of
// 0.999 no stored model has; a family without one (none known here, or none
// kept) skips the scenarios that need it.
const char* StaleParams(const families::FamilyEntry* entry) {
  if (entry == &families::kLinearGradient) return "alpha,0.800,mape,0.999";
  if (entry == &families::kRidge) return "penalty,0.500,mape,0.999";
  if (entry == &families::kSymreg) return kStaleSymregParams.c_str();
  if (entry == &families::kBoosting) return kStaleBoostingParams.c_str();
  if (entry == &families::kLogistic) return "mape,0.999\n0.5000,0.0100,0.5000";
  if (entry == &families::kNeural) return "mape,0.999\n0.1000,0.1000,0.0005,0.1000,0.0000,4";
  if (entry == &families::kTreesRegression || entry == &families::kTreesTwoClass) {
    return R"({"rounds": 10, "max_depth": 3, "eta": 0.3, "subsample": 1, "colsample_bytree": 1,)"
           R"( "min_child_weight": 1, "lambda": 1, "seed": 1, "accuracy": 0.999})";
  }
  return nullptr;
}

std::vector<Family> Families() {
  std::vector<Family> all;
  for (const families::FamilyEntry* entry : families::kAllFamilies) {
    all.push_back({entry, ModelNames().emplace_back("stale" + std::string(entry->suffix)).c_str(),
                   StaleParams(entry), entry->answers != families::Answers::kValue});
  }
  return all;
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
    EXPECT_TRUE(predicted.error.ok()) << family.name() << ": " << predicted.error.message();
    predictions.push_back(predicted.prediction);
  }
  if (std::string(family.model).ends_with("lgt")) {
    const std::string params = folder + "/" + family.model + "_.param";
    return algoutils::CountConfusion(split.ytest, predictions, StoredBoundary(params)).accuracy;
  }
  if (std::string(family.model).ends_with("btc")) {
    // The trees' share of the rows classified right, class 1 from 0.5.
    return algoutils::CountConfusion(split.ytest, predictions, 0.5).accuracy;
  }
  if (std::string(family.model).ends_with("nn")) {
    // The share of the rows classified right, class 1 from 0.5 of the rounded probability.
    for (double& p : predictions) p = algoutils::ToFixed(p, 3);
    return algoutils::CountConfusion(split.ytest, predictions, 0.5).accuracy;
  }
  return algoutils::Forecastaccuracy(split.ytest, predictions, kTuner);
}

// Every family trains in a folder of its own (made in the test), with the
// fixture's passphrase.
using FamilySuite = familytest::FamilyTest;

TEST_F(FamilySuite, ReportedAccuracyIsTheAccuracyOfTheModelOnDisk) {
  const Split regression1 = MakeSplit(1, [](double a, double b) { return 3 * a + 2 * b + 5; });
  const Split regression2 = MakeSplit(2, [](double a, double b) { return 100 - 3 * a + 9 * b; });
  const Split classes1 = MakeSplit(3, [](double a, double b) { return a > 2 * b ? 1.0 : 0.0; });
  const Split classes2 = MakeSplit(4, [](double a, double b) { return a > 2 * b ? 0.0 : 1.0; });

  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name());
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string modelPath = dir.File(family.model);
    const Split& first = family.classifier ? classes1 : regression1;
    const Split& changed = family.classifier ? classes2 : regression2;

    // A parameter file that claims an accuracy no model on disk has.
    if (family.staleParams) testsupport::WriteText(modelPath + "_.param", family.staleParams);
    core::Result<familyio::FamilyOutcome> result = family.train(first, folder, familytest::kPassphrase);
    ASSERT_TRUE(result.ok()) << result.message();
    ASSERT_TRUE(core::FileExists(modelPath));
    EXPECT_NEAR(result->accuracy, OnDiskAccuracy(family, first, folder), 5e-4) << "claimed stale accuracy";

    // The CSV file changed: the stored model is scored on the new rows.
    result = family.train(changed, folder, familytest::kPassphrase);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_NEAR(result->accuracy, OnDiskAccuracy(family, changed, folder), 5e-4) << "changed file";

    // A stored model that cannot be read counts as absent and is replaced.
    familytest::Damage(modelPath);
    result = family.train(changed, folder, familytest::kPassphrase);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_NEAR(result->accuracy, OnDiskAccuracy(family, changed, folder), 5e-4) << "damaged model";
  }
}

// Each family seals and opens its model file with the passphrase it is
// handed: a model sealed with another one does not predict, and a training
// handed another one treats it as absent and replaces it.
TEST_F(FamilySuite, EachFamilyUsesThePassphraseItIsHanded) {
  const Split regression = MakeSplit(7, [](double a, double b) { return 3 * a + 2 * b + 5; });
  const Split classes = MakeSplit(8, [](double a, double b) { return a > 2 * b ? 1.0 : 0.0; });
  const std::string first = "first passphrase";
  const std::string second = "second passphrase";
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name());
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    const Split& data = family.classifier ? classes : regression;
    const std::string row = RowText(data.xtest.front());
    ASSERT_TRUE(family.train(data, folder, first).ok());
    EXPECT_TRUE(family.predict(family.model, row, 0, folder, first).error.ok());
    EXPECT_FALSE(family.predict(family.model, row, 0, folder, second).error.ok());

    const core::Result<familyio::FamilyOutcome> result = family.train(data, folder, second);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_FALSE(family.predict(family.model, row, 0, folder, first).error.ok()) << "model not replaced";
    EXPECT_NEAR(result->accuracy, OnDiskAccuracy(family, data, folder, second), 5e-4);
  }
}

TEST_F(FamilySuite, UnreadableParameterFileTrainsAsAFirstRun) {
  const Split regression = MakeSplit(5, [](double a, double b) { return 3 * a + 2 * b + 5; });
  const Split classes = MakeSplit(6, [](double a, double b) { return a > 2 * b ? 1.0 : 0.0; });
  for (const Family& family : Families()) {
    // Least squares keeps no parameter file; symbolic regression always took
    // an unreadable one for a first run (and its first run is the slowest).
    if (!family.staleParams || std::string(family.model).ends_with("gp")) continue;
    SCOPED_TRACE(family.name());
    testsupport::TempDir dir;
    const std::string modelPath = dir.File(family.model);
    testsupport::WriteText(modelPath + "_.param", "mape\nnot,a,parameter,file");
    const Split& data = family.classifier ? classes : regression;
    const core::Result<familyio::FamilyOutcome> result = family.train(data, dir.path().string(), familytest::kPassphrase);
    ASSERT_TRUE(result.ok()) << result.message();
    ASSERT_TRUE(core::FileExists(modelPath));
    EXPECT_NEAR(result->accuracy, OnDiskAccuracy(family, data, dir.path().string()), 5e-4);
    EXPECT_NE(testsupport::ReadText(modelPath + "_.param"), "mape\nnot,a,parameter,file");
  }
}

// A stored model opened again from disk (nothing kept in memory, as after a
// restart) predicts every test row exactly as the model just trained did.
TEST_F(FamilySuite, StoredModelPredictsAlikeWhenOpenedAgain) {
  const Split regression = MakeSplit(9, [](double a, double b) { return 3 * a + 2 * b + 5; });
  const Split classes = MakeSplit(10, [](double a, double b) { return a > 2 * b ? 1.0 : 0.0; });
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name());
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    const Split& data = family.classifier ? classes : regression;
    ASSERT_TRUE(family.train(data, folder, familytest::kPassphrase).ok());
    std::vector<double> first, again;
    for (const auto& row : data.xtest) {
      first.push_back(family.predict(family.model, RowText(row), 0, folder, familytest::kPassphrase).prediction);
    }
    modelfiles::SharedFileCache().Clear();
    for (const auto& row : data.xtest) {
      again.push_back(family.predict(family.model, RowText(row), 0, folder, familytest::kPassphrase).prediction);
    }
    EXPECT_EQ(first, again);
    EXPECT_NEAR(OnDiskAccuracy(family, data, folder),
                family.train(data, folder, familytest::kPassphrase)->accuracy, 5e-4);
  }
}

// The model file goes first: when it cannot be written the training is an
// error, no model appears, and the parameter file stays as it was, so it
// never claims an accuracy whose model is not on disk.
TEST_F(FamilySuite, UnwritableModelFileIsAnErrorAndLeavesTheParameterFile) {
  const Split regression = MakeSplit(11, [](double a, double b) { return 3 * a + 2 * b + 5; });
  const Split classes = MakeSplit(12, [](double a, double b) { return a > 2 * b ? 1.0 : 0.0; });
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name());
    testsupport::TempDir dir;
    const std::string modelPath = dir.File(family.model);
    // A folder where the model file belongs cannot be replaced by a file.
    std::filesystem::create_directories(modelPath);
    if (family.staleParams) testsupport::WriteText(modelPath + "_.param", family.staleParams);
    const Split& data = family.classifier ? classes : regression;
    const core::Result<familyio::FamilyOutcome> result =
        family.train(data, dir.path().string(), familytest::kPassphrase);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(std::filesystem::is_directory(modelPath));
    if (family.staleParams) {
      EXPECT_EQ(testsupport::ReadText(modelPath + "_.param"), family.staleParams);
    } else {
      EXPECT_FALSE(std::filesystem::exists(modelPath + "_.param"));
    }
  }
}

// A parameter file's configuration without the accuracy it claims: the
// number after "mape," in the text formats, the "accuracy" member of JSON.
std::string ConfigurationOf(std::string params) {
  static const std::regex mape("mape,[-0-9.e+]+"), accuracy("\"accuracy\": *[-0-9.e+]+");
  return std::regex_replace(std::regex_replace(params, mape, "mape,?"), accuracy, "\"accuracy\": ?");
}

// A training after the first starts from the configuration the parameter
// file stores: at one model run it is the only candidate, so the same
// configuration is stored again (here with the stored model gone, so that
// the new model is kept whatever it scores).
TEST_F(FamilySuite, StoredConfigurationIsReplayed) {
  const Split regression = MakeSplit(13, [](double a, double b) { return 3 * a + 2 * b + 5; });
  const Split classes = MakeSplit(14, [](double a, double b) { return a > 2 * b ? 1.0 : 0.0; });
  for (const Family& family : Families()) {
    if (!family.staleParams) continue;  // least squares keeps no configuration
    SCOPED_TRACE(family.name());
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string modelPath = dir.File(family.model);
    const Split& data = family.classifier ? classes : regression;
    ASSERT_TRUE(family.train(data, folder, familytest::kPassphrase, /*modelruns=*/3).ok());
    const std::string stored = testsupport::ReadText(modelPath + "_.param");
    ASSERT_FALSE(stored.empty());

    std::filesystem::remove(modelPath);
    modelfiles::SharedFileCache().Clear();
    const core::Result<familyio::FamilyOutcome> again = family.train(data, folder, familytest::kPassphrase);
    ASSERT_TRUE(again.ok()) << again.message();
    ASSERT_TRUE(core::FileExists(modelPath));
    EXPECT_EQ(ConfigurationOf(testsupport::ReadText(modelPath + "_.param")), ConfigurationOf(stored));
  }
}

}  // namespace
