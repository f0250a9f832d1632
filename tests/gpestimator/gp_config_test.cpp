/*
 * Checks how a default configuration is drawn and how a configuration is printed. With 0 as its
 * second argument NewDefaultGPConfig draws from fixed ranges; with 1 it scales the numbers of the
 * configuration passed in. The draws are random and no seed is set, so both tests of it loop and
 * assert bounds, keeping equality for settings that do not vary. The printing test fills a
 * configuration by hand and compares the whole text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gpestimator/gp_config.h"

namespace {

using symreg::GPConfig;
using symreg::NewDefaultGPConfig;

// Every fresh draw is random; a few dozen cover the ranges without slowing the suite.
constexpr int kDraws = 40;

TEST(NewDefaultGPConfigTest, FreshDrawsKeepFixedValuesAndRanges) {
  for (int draw = 0; draw < kDraws; ++draw) {
    const GPConfig c = NewDefaultGPConfig(GPConfig{}, 0);
    // A null metric must end the test here, because the next check dereferences it.
    ASSERT_TRUE(c.LossMetric);
    EXPECT_EQ(c.LossMetric->String(), "mse");
    EXPECT_FALSE(c.EvalMetric);
    EXPECT_FALSE(c.RNG);
    EXPECT_TRUE(c.PolishBest);
    EXPECT_EQ(c.Funcs, "add,sub,mul,div");
    EXPECT_DOUBLE_EQ(c.ParsimonyCoeff, 0.00001);
    EXPECT_EQ(c.MinHeight, 3u);
    EXPECT_EQ(c.MaxHeight, 7u);
    EXPECT_EQ(c.NPopulations, 1u);
    // Equality with its own truncation means a whole number, so ConstMin can only be one of -7 to
    // -2, and ConstMax one of 2 to 7.
    EXPECT_EQ(c.ConstMin, std::trunc(c.ConstMin));
    EXPECT_GE(c.ConstMin, -7);
    EXPECT_LE(c.ConstMin, -2);
    EXPECT_EQ(c.ConstMax, std::trunc(c.ConstMax));
    EXPECT_GE(c.ConstMax, 2);
    EXPECT_LE(c.ConstMax, 7);
    EXPECT_GE(c.NIndividuals, 10u);
    EXPECT_LE(c.NIndividuals, 100u);
    EXPECT_GE(c.NGenerations, 3u);
    EXPECT_LE(c.NGenerations, 100u);
    struct Range {
      const char* name;
      double value, min, max;
    };
    // The lower end of each range may occur, the upper may not.
    for (const Range& r : {Range{"PConst", c.PConst, 0.025, 0.75}, Range{"PFull", c.PFull, 0.025, 0.75},
                           Range{"PLeaf", c.PLeaf, 0.015, 0.545},
                           Range{"PHoistMutation", c.PHoistMutation, 0.05, 0.615},
                           Range{"PSubtreeMutation", c.PSubtreeMutation, 0.05, 0.615},
                           Range{"PPointMutation", c.PPointMutation, 0.05, 0.615},
                           Range{"PointMutationRate", c.PointMutationRate, 0.015, 0.55},
                           Range{"PSubtreeCrossover", c.PSubtreeCrossover, 0.025, 0.75}}) {
      EXPECT_GE(r.value, r.min) << r.name;
      EXPECT_LT(r.value, r.max) << r.name;
    }
  }
}

TEST(NewDefaultGPConfigTest, PerturbedDrawsStayWithinHalfOfTheOldValues) {
  GPConfig old;
  old.ParsimonyCoeff = 0.0002;
  // The settings that must not be carried over differ from what is expected below, so a plain copy
  // would fail: MinHeight 7 against 2, NPopulations 4 against 1.
  old.PolishBest = false;
  old.Funcs = "add,mul";
  old.ConstMin = -4;
  old.ConstMax = 6;
  old.PConst = 0.4;
  old.PFull = 0.3;
  old.PLeaf = 0.2;
  old.MinHeight = 7;
  old.MaxHeight = 9;
  old.NPopulations = 4;
  old.NIndividuals = 10;
  old.NGenerations = 41;
  old.PHoistMutation = 0.1;
  old.PSubtreeMutation = 0.2;
  old.PPointMutation = 0.3;
  old.PointMutationRate = 0.5;
  old.PSubtreeCrossover = 0.6;
  bool sawLow = false, sawHigh = false;
  // NIndividuals has eleven possible values, 5 to 15. If they are equally likely, 200 draws miss a
  // given end with a chance of (10/11)^200, about 5e-9, so the two flags are practically certain
  // to be set.
  for (int draw = 0; draw < 200; ++draw) {
    const GPConfig c = NewDefaultGPConfig(old, 1);
    // The fixed part does not come from the old configuration.
    EXPECT_EQ(c.LossMetric->String(), "mse");
    EXPECT_TRUE(c.PolishBest);
    EXPECT_EQ(c.Funcs, "add,sub,mul,div");
    EXPECT_EQ(c.MinHeight, 2u);
    EXPECT_EQ(c.MaxHeight, 5u);
    EXPECT_EQ(c.NPopulations, 1u);
    struct Pair {
      const char* name;
      double value, old;
    };
    // ConstMin is checked separately: for a negative value the factor 1.5 gives the lower bound,
    // so -4 leads to -6 up to -2.
    for (const Pair& p : {Pair{"ParsimonyCoeff", c.ParsimonyCoeff, old.ParsimonyCoeff},
                          Pair{"ConstMax", c.ConstMax, old.ConstMax}, Pair{"PConst", c.PConst, old.PConst},
                          Pair{"PFull", c.PFull, old.PFull}, Pair{"PLeaf", c.PLeaf, old.PLeaf},
                          Pair{"PHoistMutation", c.PHoistMutation, old.PHoistMutation},
                          Pair{"PSubtreeMutation", c.PSubtreeMutation, old.PSubtreeMutation},
                          Pair{"PPointMutation", c.PPointMutation, old.PPointMutation},
                          Pair{"PointMutationRate", c.PointMutationRate, old.PointMutationRate},
                          Pair{"PSubtreeCrossover", c.PSubtreeCrossover, old.PSubtreeCrossover}}) {
      EXPECT_GE(p.value, 0.5 * p.old) << p.name;
      // The bounds follow the old value and not the ranges of a fresh draw: PSubtreeCrossover 0.6
      // may come close to 0.9, although a fresh one stays below 0.75.
      EXPECT_LT(p.value, 1.5 * p.old) << p.name;
    }
    // A negative value perturbs within [1.5 old, 0.5 old].
    EXPECT_GE(c.ConstMin, 1.5 * old.ConstMin);
    EXPECT_LE(c.ConstMin, 0.5 * old.ConstMin);
    // Integers: trunc(0.5 old) .. trunc(1.5 old), both ends possible.
    EXPECT_GE(c.NIndividuals, 5u);
    EXPECT_LE(c.NIndividuals, 15u);
    // An odd old value shows the truncation at both ends: 20.5 becomes 20 and 61.5 becomes 61.
    EXPECT_GE(c.NGenerations, 20u);
    EXPECT_LE(c.NGenerations, 61u);
    sawLow = sawLow || c.NIndividuals == 5;
    sawHigh = sawHigh || c.NIndividuals == 15;
  }
  EXPECT_TRUE(sawLow);
  EXPECT_TRUE(sawHigh);
}

TEST(GPConfigStringTest, ListsEverySettingInOrderWithNumberForms) {
  GPConfig c;
  // EvalMetric stays null, which must print as an empty name.
  c.LossMetric = std::make_shared<symreg::metrics::MSE>();
  c.ParsimonyCoeff = 0.00001;
  c.PolishBest = true;
  c.Funcs = "add,sub";
  c.ConstMin = -3;
  c.ConstMax = 123456;
  c.PConst = 0.0001;
  // Printing does not check ranges. With six significant digits 1000000 turns into 1e+06 while
  // 123456 stays plain; at the small end 0.0001 stays and 0.00001 becomes 1e-05.
  c.PFull = 1000000;
  c.PLeaf = 0.25;
  c.MinHeight = 2;
  c.MaxHeight = 5;
  c.NPopulations = 1;
  c.NIndividuals = 30;
  c.NGenerations = 12;
  c.PHoistMutation = 0.1;
  c.PSubtreeMutation = 0.2;
  c.PPointMutation = 0.3;
  c.PointMutationRate = 0.5;
  c.PSubtreeCrossover = 0.75;
  // The comparison is exact, so the absence of a newline after the last setting counts too.
  EXPECT_EQ(symreg::String(c),
            "Loss metric: mse\n"
            "Evaluation metric: \n"
            "Parsimony coefficient: 1e-05\n"
            "Polish best program: true\n"
            "Functions: add,sub\n"
            "Constant minimum: -3\n"
            "Constant maximum: 123456\n"
            "Constant probability: 0.0001\n"
            "Full initialization probability: 1e+06\n"
            "Terminal probability: 0.25\n"
            "Minimum height: 2\n"
            "Maximum height: 5\n"
            "Number of populations: 1\n"
            "Number of individuals per population: 30\n"
            "Number of generations: 12\n"
            "Hoist mutation probability: 0.1\n"
            "Subtree mutation probability: 0.2\n"
            "Point mutation probability: 0.3\n"
            "Point mutation rate: 0.5\n"
            "Subtree crossover probability: 0.75");
}

}  // namespace
