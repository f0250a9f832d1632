// Shared set-up of the family tests: a temporary models folder, a model
// passphrase for the test's duration, and a small data set.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "gp/op/operator.h"
#include "support/temp_dir.h"

namespace symregtest {

class SymregTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_passphrase_ = core::globals::Settings().modelpassphrase;
    core::globals::Settings().modelpassphrase = "symreg test passphrase";
  }
  void TearDown() override { core::globals::Settings().modelpassphrase = saved_passphrase_; }

  std::string Folder() const { return dir_.path().string(); }

  testsupport::TempDir dir_;

 private:
  std::string saved_passphrase_;
};

// Inputs by column (x0, x1, x2) and targets y = x0 + 2 x2 + 5 for rows
// first .. first + n - 1.
struct Data {
  symreg::op::Matrix X;
  std::vector<double> y;
};

inline Data MakeData(size_t first, size_t n) {
  Data data{symreg::op::Matrix(3), {}};
  for (size_t i = first; i < first + n; ++i) {
    const double x0 = 0.1 * static_cast<double>(i % 17) - 0.5;
    const double x2 = 0.3 * static_cast<double>(i % 11) + 1;
    data.X[0].push_back(x0);
    data.X[1].push_back(static_cast<double>(i % 5));
    data.X[2].push_back(x2);
    data.y.push_back(x0 + 2 * x2 + 5);
  }
  return data;
}

// A small stored configuration (heights 1..3, 12 individuals, 4 generations)
// as the parameter file holds it.
inline constexpr char kSmallConfigJson[] =
    R"({"LossMetric":null,"EvalMetric":null,"ParsimonyCoeff":0.00001,"PolishBest":true,"Funcs":"add,sub,mul",)"
    R"("ConstMin":-3,"ConstMax":3,"PConst":0.3,"PFull":0.5,"PLeaf":0.3,"MinHeight":1,"MaxHeight":3,)"
    R"("NPopulations":1,"NIndividuals":12,"NGenerations":4,"PHoistMutation":0.1,"PSubtreeMutation":0.2,)"
    R"("PPointMutation":0.2,"PointMutationRate":0.3,"PSubtreeCrossover":0.4,"RNG":null})";

}  // namespace symregtest
