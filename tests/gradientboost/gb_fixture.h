// Shared set-up of the family tests: a temporary models folder, a model
// passphrase for the test's duration, data sets and a small stored
// configuration.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "gp/op/operator.h"
#include "support/temp_dir.h"

namespace gbtest {

class GBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_passphrase_ = core::globals::Settings().modelpassphrase;
    core::globals::Settings().modelpassphrase = "boosting test passphrase";
  }
  void TearDown() override { core::globals::Settings().modelpassphrase = saved_passphrase_; }

  std::string Folder() const { return dir_.path().string(); }

  testsupport::TempDir dir_;

 private:
  std::string saved_passphrase_;
};

struct Data {
  symreg::op::Matrix X;
  std::vector<double> y;
};

// Inputs by column (x0, x1, x2) and targets y = x0 * x1 + 2 x2 + 5 for rows first .. first + n - 1.
inline Data FormulaData(size_t first, size_t n) {
  Data data{symreg::op::Matrix(3), {}};
  for (size_t i = first; i < first + n; ++i) {
    const double x0 = 0.1 * static_cast<double>(i % 17) - 0.5;
    const double x1 = static_cast<double>(i % 5);
    const double x2 = 0.3 * static_cast<double>(i % 11) + 1;
    data.X[0].push_back(x0);
    data.X[1].push_back(x1);
    data.X[2].push_back(x2);
    data.y.push_back(x0 * x1 + 2 * x2 + 5);
  }
  return data;
}

// The same inputs with every target equal to value: no input explains
// anything, so a model predicts about value.
inline Data ConstantData(size_t first, size_t n, double value) {
  Data data = FormulaData(first, n);
  data.y.assign(n, value);
  return data;
}

// A small configuration as the parameter file stores it (20 individuals, 3
// generations, 2 rounds, few constants).
inline constexpr char kSmallConfigText[] =
    "{\"flavor\":\"boosting\",\"lossName\":\"mse\",\"evalName\":\"\",\"parsimonyCoeff\":0.0001000,"
    "\"polishBest\":\"true\",\"funcs\":\"min,max,add,sub,mul,div\",\"constMin\":-5.0000000,"
    "\"constMax\":5.0000000, \"pConst\":0.0500000, \"pFull\":0.5000000, \"pLeaf\":0.3000000, "
    "\"minHeight\":3, \"maxHeight\":5, \"nPops\":1, \"popSize\":20,\"nGenerations\":3, "
    "\"pHoistMut\":0.1000000, \"pSubtreeMut\":0.2000000, \"pPointMut\":0.2000000, "
    "\"pointMutRate\":0.3000000, \"pSubtreeCross\":0.4000000, \"nRounds\":2,\"nEarlyStoppingRounds\":4,"
    "\"learningRate\":0.1000000,\"lineSearch\":\"true\",\"rowSampling\":1.0,\"colSampling\":1.0,"
    "\"useBestRounds\":\"true\",\"monitorEvery\":1,\"seed\":3,\"ignoredCols\":\"\"}";

// The same with enough rounds, individuals and generations to fit the
// formula data well, seeded so that a replay repeats the fit.
inline constexpr char kFittingConfigText[] =
    "{\"flavor\":\"boosting\",\"lossName\":\"mse\",\"evalName\":\"\",\"parsimonyCoeff\":0.0001000,"
    "\"polishBest\":\"true\",\"funcs\":\"min,max,add,sub,mul,div\",\"constMin\":-5.0000000,"
    "\"constMax\":5.0000000, \"pConst\":0.0500000, \"pFull\":0.5000000, \"pLeaf\":0.3000000, "
    "\"minHeight\":3, \"maxHeight\":5, \"nPops\":1, \"popSize\":40,\"nGenerations\":6, "
    "\"pHoistMut\":0.1000000, \"pSubtreeMut\":0.2000000, \"pPointMut\":0.2000000, "
    "\"pointMutRate\":0.3000000, \"pSubtreeCross\":0.4000000, \"nRounds\":8,\"nEarlyStoppingRounds\":4,"
    "\"learningRate\":0.5000000,\"lineSearch\":\"true\",\"rowSampling\":1.0,\"colSampling\":1.0,"
    "\"useBestRounds\":\"true\",\"monitorEvery\":1,\"seed\":3,\"ignoredCols\":\"\"}";

}  // namespace gbtest
