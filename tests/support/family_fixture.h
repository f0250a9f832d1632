// Shared set-up of the model family tests: a models folder of the test's own,
// a model passphrase for the test's duration, small data sets with a known
// answer, the accuracy bars a trained model must clear, and small stored
// configurations of the formula families.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "data/accuracy.h"
#include "data/dataset.h"
#include "support/temp_dir.h"

namespace familytest {

// The passphrase every family test seals its models with.
inline constexpr char kPassphrase[] = "pass-word";

using Rows = std::vector<std::vector<double>>;

// Inputs by row, as the linear and classification families take them.
struct Data {
  Rows x;
  std::vector<double> y;
};

// Inputs by column, as the formula families take them.
struct ColumnData {
  Rows X;
  std::vector<double> y;
};

// y = 3a + 2b + 7 (plus noise of the given size) on rows a in [1, 10), b in [1, 5).
// A dataset split into the given training and test rows, by row and by column.
inline base::Dataset DatasetOf(const Rows& xtrain, const std::vector<double>& ytrain, const Rows& xtest,
                               const std::vector<double>& ytest) {
  base::Dataset data;
  data.XTrain = xtrain;
  data.YTrain = ytrain;
  data.XTest = xtest;
  data.YTest = ytest;
  data.y = ytrain;
  data.y.insert(data.y.end(), ytest.begin(), ytest.end());
  const size_t width = xtrain.empty() ? 0 : xtrain.front().size();
  data.xcols.assign(width, {});
  data.xtestcols.assign(width, {});
  for (const auto& row : xtrain) {
    for (size_t c = 0; c < width && c < row.size(); ++c) data.xcols[c].push_back(row[c]);
  }
  for (const auto& row : xtest) {
    for (size_t c = 0; c < width && c < row.size(); ++c) data.xtestcols[c].push_back(row[c]);
  }
  return data;
}

inline Data LinearData(int n, double noise, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> a(1, 10), b(1, 5), e(-noise, noise);
  Data d;
  for (int i = 0; i < n; ++i) {
    const double ai = a(rng), bi = b(rng);
    d.x.push_back({ai, bi});
    d.y.push_back(3 * ai + 2 * bi + 7 + (noise > 0 ? e(rng) : 0));
  }
  return d;
}

// Two inputs a, b in [1, 10); label 1 when a exceeds b. Rows closer than 1 to
// the line a == b are left out, so a boundary through the origin separates
// the classes cleanly also after the rows are scaled to unit length. The
// labels alternate 1, 0, 1, ... so that any two neighbouring rows hold both.
inline Data TwoColumnData(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> value(1, 10);
  Data d;
  while (static_cast<int>(d.y.size()) < n) {
    const double a = value(rng), b = value(rng);
    const bool wantOne = d.y.size() % 2 == 0;
    if (std::fabs(a - b) < 1 || (a > b) != wantOne) continue;
    d.x.push_back({a, b});
    d.y.push_back(a > b ? 1 : 0);
  }
  return d;
}

// One input in [-5, 5); label 1 when it is positive; labels alternate as above.
inline Data OneColumnData(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> value(-5, 5);
  Data d;
  while (static_cast<int>(d.y.size()) < n) {
    const double a = value(rng);
    if (std::fabs(a) < 0.5 || (a > 0) != (d.y.size() % 2 == 0)) continue;
    d.x.push_back({a});
    d.y.push_back(a > 0 ? 1 : 0);
  }
  return d;
}

// The CSV form of a two-class set: a Date column, the inputs named a, b, ...
// and the label column.
inline std::string CsvText(const Data& d, const std::string& label = "label") {
  std::string text = "Date";
  for (size_t c = 0; c < d.x.front().size(); ++c) text += "," + std::string(1, static_cast<char>('a' + c));
  text += "," + label + "\n";
  for (size_t r = 0; r < d.x.size(); ++r) {
    text += "d" + std::to_string(r);
    for (double v : d.x[r]) text += "," + std::to_string(v);
    text += "," + std::to_string(static_cast<int>(d.y[r])) + "\n";
  }
  return text;
}

// Inputs by column (x0, x1, x2) on a fixed grid for rows first .. first + n - 1,
// targets y = formula(x0, x1, x2).
inline ColumnData GridData(size_t first, size_t n,
                           const std::function<double(double, double, double)>& formula) {
  ColumnData data{Rows(3), {}};
  for (size_t i = first; i < first + n; ++i) {
    const double x0 = 0.1 * static_cast<double>(i % 17) - 0.5;
    const double x1 = static_cast<double>(i % 5);
    const double x2 = 0.3 * static_cast<double>(i % 11) + 1;
    data.X[0].push_back(x0);
    data.X[1].push_back(x1);
    data.X[2].push_back(x2);
    data.y.push_back(formula(x0, x1, x2));
  }
  return data;
}

// y = x0 * x1 + 2 x2 + 5 on the grid.
inline ColumnData FormulaData(size_t first, size_t n) {
  return GridData(first, n, [](double x0, double x1, double x2) { return x0 * x1 + 2 * x2 + 5; });
}

// y = x0 + 2 x2 + 5 on the grid (x1 explains nothing).
inline ColumnData SumFormulaData(size_t first, size_t n) {
  return GridData(first, n, [](double x0, double, double x2) { return x0 + 2 * x2 + 5; });
}

// The grid with every target equal to value: no input explains anything, so
// a model predicts about value.
inline ColumnData ConstantData(size_t first, size_t n, double value) {
  return GridData(first, n, [value](double, double, double) { return value; });
}

// The accuracies between which a trained model must land on a test set: the
// true formula's (the best any model can reach through the noise) and that of
// predicting the training mean everywhere (what a model that learnt nothing
// reaches).
struct Bars {
  double truth = 0;
  double mean = 0;
};
// A trained model's accuracy lies above truth - kTruthMargin and above
// mean + kMeanMargin.
inline constexpr double kTruthMargin = 0.02;
inline constexpr double kMeanMargin = 0.1;

// The accuracy of predicting the mean of train everywhere on test.
inline double MeanAccuracy(const std::vector<double>& train, const std::vector<double>& test) {
  double sum = 0;
  for (double v : train) sum += v;
  const std::vector<double> means(test.size(), sum / static_cast<double>(train.size()));
  return algoutils::Forecastaccuracy(test, means, 0.5);
}

inline Bars KnownBars(const Data& train, const Data& test,
                      const std::function<double(const std::vector<double>&)>& truth) {
  std::vector<double> exact;
  for (const auto& row : test.x) exact.push_back(truth(row));
  return {algoutils::Forecastaccuracy(test.y, exact, 0.5), MeanAccuracy(train.y, test.y)};
}

// The share of test labels that the majority label of train matches: what a
// classifier that learnt nothing reaches.
inline double MajorityShare(const std::vector<double>& train, const std::vector<double>& test) {
  size_t ones = 0;
  for (double v : train) ones += v == 1 ? 1 : 0;
  const double majority = 2 * ones >= train.size() ? 1 : 0;
  size_t hits = 0;
  for (double v : test) hits += v == majority ? 1 : 0;
  return static_cast<double>(hits) / static_cast<double>(test.size());
}

// Flips one byte in the middle of a file, as a damaged disk would.
inline void Damage(const std::string& path) {
  std::string bytes = testsupport::ReadText(path);
  ASSERT_FALSE(bytes.empty());
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A small configuration of the boosting family as its parameter file stores
// it (20 individuals, 3 generations, 2 rounds, few constants).
inline constexpr char kBoostingSmallConfig[] =
    "{\"flavor\":\"boosting\",\"lossName\":\"mse\",\"evalName\":\"\",\"parsimonyCoeff\":0.0001000,"
    "\"polishBest\":\"true\",\"funcs\":\"min,max,add,sub,mul,div\",\"constMin\":-5.0000000,"
    "\"constMax\":5.0000000, \"pConst\":0.0500000, \"pFull\":0.5000000, \"pLeaf\":0.3000000, "
    "\"minHeight\":3, \"maxHeight\":5, \"nPops\":1, \"popSize\":20,\"nGenerations\":3, "
    "\"pHoistMut\":0.1000000, \"pSubtreeMut\":0.2000000, \"pPointMut\":0.2000000, "
    "\"pointMutRate\":0.3000000, \"pSubtreeCross\":0.4000000, \"nRounds\":2,\"nEarlyStoppingRounds\":4,"
    "\"learningRate\":0.1000000,\"lineSearch\":\"true\",\"rowSampling\":1.0,\"colSampling\":1.0,"
    "\"useBestRounds\":\"true\",\"monitorEvery\":1,\"seed\":3,\"ignoredCols\":\"\"}";

// The same with enough rounds, individuals and generations to fit
// FormulaData well, seeded so that a replay repeats the fit.
inline constexpr char kBoostingFittingConfig[] =
    "{\"flavor\":\"boosting\",\"lossName\":\"mse\",\"evalName\":\"\",\"parsimonyCoeff\":0.0001000,"
    "\"polishBest\":\"true\",\"funcs\":\"min,max,add,sub,mul,div\",\"constMin\":-5.0000000,"
    "\"constMax\":5.0000000, \"pConst\":0.0500000, \"pFull\":0.5000000, \"pLeaf\":0.3000000, "
    "\"minHeight\":3, \"maxHeight\":5, \"nPops\":1, \"popSize\":40,\"nGenerations\":6, "
    "\"pHoistMut\":0.1000000, \"pSubtreeMut\":0.2000000, \"pPointMut\":0.2000000, "
    "\"pointMutRate\":0.3000000, \"pSubtreeCross\":0.4000000, \"nRounds\":8,\"nEarlyStoppingRounds\":4,"
    "\"learningRate\":0.5000000,\"lineSearch\":\"true\",\"rowSampling\":1.0,\"colSampling\":1.0,"
    "\"useBestRounds\":\"true\",\"monitorEvery\":1,\"seed\":3,\"ignoredCols\":\"\"}";

// A small configuration of the symbolic-regression family (heights 1..3, 12
// individuals, 4 generations) as its parameter file holds it.
inline constexpr char kSymregSmallConfig[] =
    R"({"LossMetric":null,"EvalMetric":null,"ParsimonyCoeff":0.00001,"PolishBest":true,"Funcs":"add,sub,mul",)"
    R"("ConstMin":-3,"ConstMax":3,"PConst":0.3,"PFull":0.5,"PLeaf":0.3,"MinHeight":1,"MaxHeight":3,)"
    R"("NPopulations":1,"NIndividuals":12,"NGenerations":4,"PHoistMutation":0.1,"PSubtreeMutation":0.2,)"
    R"("PPointMutation":0.2,"PointMutationRate":0.3,"PSubtreeCrossover":0.4,"RNG":null})";

// A models folder of the test's own. The families are handed kPassphrase
// explicitly: none of them reads the service's setting.
class FamilyTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_.path().string(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  bool Exists(const std::string& name) const { return core::FileExists(File(name)); }
  std::string Read(const std::string& name) const { return testsupport::ReadText(File(name)); }
  void Damage(const std::string& name) const { familytest::Damage(File(name)); }

  testsupport::TempDir dir_;
};

}  // namespace familytest
