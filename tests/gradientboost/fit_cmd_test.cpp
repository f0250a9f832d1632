/*
 * Checks how a boosting configuration is written as text, how its loss is set, and how new
 * configurations are drawn. One known sample feeds the tests, and a shared helper checks the
 * members that a draw must leave at their fixed values. The two drawing tests repeat newFitCmd 25
 * times and hold the results against bounds, absolute ones for mode 0 and ones relative to the
 * passed configuration for mode 1. They also require the returned text to belong to the returned
 * configuration.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/json.h"
#include "families/gradientboost/fit_cmd.h"

namespace {

using gradientboost::fitCmd;

// Sets just the members that the drawing tests treat as variable and leaves the rest at their
// defaults, which the text test then shows. The numbers all differ, so two members swapped in the
// text would be noticed.
fitCmd SampleCmd() {
  fitCmd cmd;
  cmd.parsimonyCoeff = 0.0001234;
  cmd.pConst = 0.5;
  cmd.pFull = 0.25;
  cmd.pLeaf = 0.125;
  cmd.popSize = 21;
  cmd.nGenerations = 4;
  cmd.pHoistMut = 0.1;
  cmd.pSubtreeMut = 0.2;
  cmd.pPointMut = 0.3;
  cmd.pointMutRate = 0.4;
  cmd.pSubtreeCross = 0.6;
  cmd.nRounds = 12;
  cmd.learningRate = 0.05;
  cmd.seed = 7;
  return cmd;
}

void ExpectFixedValues(const fitCmd& cmd) {
  const fitCmd fixed = gradientboost::FixedFitCmd();
  // The expected values are written out here instead of being taken from FixedFitCmd, so a change
  // to a fixed value fails the test. The ignored columns are the exception and are compared with
  // FixedFitCmd.
  EXPECT_EQ(cmd.flavor, "boosting");
  EXPECT_EQ(cmd.lossName, "mse");
  EXPECT_EQ(cmd.evalName, "");
  EXPECT_TRUE(cmd.polishBest);
  EXPECT_EQ(cmd.funcs, "min,max,add,sub,mul,div");
  EXPECT_EQ(cmd.constMin, -5);
  EXPECT_EQ(cmd.constMax, 5);
  EXPECT_EQ(cmd.minHeight, 3u);
  EXPECT_EQ(cmd.maxHeight, 5u);
  EXPECT_EQ(cmd.nPops, 1u);
  EXPECT_EQ(cmd.nEarlyStoppingRounds, 4u);
  EXPECT_TRUE(cmd.lineSearch);
  EXPECT_EQ(cmd.rowSampling, 1);
  EXPECT_EQ(cmd.colSampling, 1);
  EXPECT_TRUE(cmd.useBestRounds);
  EXPECT_EQ(cmd.monitorEvery, 1u);
  EXPECT_FALSE(cmd.verbose);
  EXPECT_EQ(cmd.ignoredCols, fixed.ignoredCols);
}

TEST(FitCmdTest, FitParameterTextIsTheStoredOneLineForm) {
  // The comparison is byte for byte, uneven blanks after the commas included. Fractions carry
  // seven decimals, so 0.05 becomes 0.0500000, while the sampling rates are written as 1.0 and the
  // flags as quoted texts.
  const std::string text = gradientboost::FitParameterText(SampleCmd());
  EXPECT_EQ(text,
            "{\"flavor\":\"boosting\",\"lossName\":\"mse\",\"evalName\":\"\",\"parsimonyCoeff\":0.0001234,"
            "\"polishBest\":\"true\",\"funcs\":\"min,max,add,sub,mul,div\",\"constMin\":-5.0000000,"
            "\"constMax\":5.0000000, \"pConst\":0.5000000, \"pFull\":0.2500000, \"pLeaf\":0.1250000, "
            "\"minHeight\":3, \"maxHeight\":5, \"nPops\":1, \"popSize\":21,\"nGenerations\":4, "
            "\"pHoistMut\":0.1000000, \"pSubtreeMut\":0.2000000, \"pPointMut\":0.3000000, "
            "\"pointMutRate\":0.4000000, \"pSubtreeCross\":0.6000000, \"nRounds\":12,\"nEarlyStoppingRounds\":4,"
            "\"learningRate\":0.0500000,\"lineSearch\":\"true\",\"rowSampling\":1.0,\"colSampling\":1.0,"
            "\"useBestRounds\":\"true\",\"monitorEvery\":1,\"seed\":7,\"ignoredCols\":\"\"}");
  // The uneven layout must still parse as one JSON object, and a flag comes back as the text
  // "true", not as a JSON boolean.
  const core::json::Json json = core::json::Json::parse(text, nullptr, false);
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json["lineSearch"], "true");
}

TEST(FitCmdTest, ConstructFitstructSetsTheLossAndKeepsTheRest) {
  fitCmd cmd = SampleCmd();
  cmd.lossName = "mae";
  const gradientboost::FitCmdText made = gradientboost::constructFitstruct(cmd);
  EXPECT_EQ(made.cmd.lossName, "mse");
  // Once the loss is put right in the input, comparing the whole struct shows that no other member
  // was changed.
  cmd.lossName = "mse";
  EXPECT_EQ(made.cmd, cmd);
  EXPECT_EQ(made.text, gradientboost::FitParameterText(cmd));
}

TEST(FitCmdTest, FreshDrawsStayInTheirRanges) {
  for (int draw = 0; draw < 25; ++draw) {
    // With 0 the bounds do not depend on the passed configuration. The sample's 12 rounds, for
    // example, do not allow 6 here, because a fresh draw has at least 10.
    const gradientboost::NewFitCmdResult made = gradientboost::newFitCmd(SampleCmd(), 0);
    const fitCmd& c = made.cmd;
    ExpectFixedValues(c);
    EXPECT_EQ(made.copy, c);
    EXPECT_EQ(made.text, gradientboost::FitParameterText(c));
    struct Range {
      const char* name;
      double value, min, max;  // [min, max)
    };
    // The upper bounds are exclusive for whole numbers too: popSize runs from 20 to 50 and seed
    // from 0 to 10.
    const Range ranges[] = {
        {"parsimonyCoeff", c.parsimonyCoeff, 0.00005, 0.0009},
        {"pConst", c.pConst, 0.025, 0.759},
        {"pFull", c.pFull, 0.025, 0.759},
        {"pLeaf", c.pLeaf, 0.025, 0.759},
        {"pHoistMut", c.pHoistMut, 0.05, 0.615559028},
        {"pSubtreeMut", c.pSubtreeMut, 0.05, 0.615559028},
        {"pPointMut", c.pPointMut, 0.05, 0.615559028},
        {"pointMutRate", c.pointMutRate, 0.015, 0.75559028},
        {"pSubtreeCross", c.pSubtreeCross, 0.025, 0.755559028},
        {"learningRate", c.learningRate, 0.001, 0.115},
        {"popSize", static_cast<double>(c.popSize), 20, 51},
        {"nGenerations", static_cast<double>(c.nGenerations), 3, 11},
        {"nRounds", static_cast<double>(c.nRounds), 10, 51},
        {"seed", static_cast<double>(c.seed), 0, 11},
    };
    for (const Range& r : ranges) {
      EXPECT_GE(r.value, r.min) << r.name;
      EXPECT_LT(r.value, r.max) << r.name;
    }
  }
}

TEST(FitCmdTest, DerivedDrawsStayWithinHalfAndOneAndAHalfOfTheStoredValues) {
  const fitCmd old = SampleCmd();
  for (int draw = 0; draw < 25; ++draw) {
    const gradientboost::NewFitCmdResult made = gradientboost::newFitCmd(old, 1);
    const fitCmd& c = made.cmd;
    ExpectFixedValues(c);
    EXPECT_EQ(made.text, gradientboost::FitParameterText(c));
    const std::pair<double, double> doubles[] = {
        {c.parsimonyCoeff, old.parsimonyCoeff}, {c.pConst, old.pConst},
        {c.pFull, old.pFull},                   {c.pLeaf, old.pLeaf},
        {c.pHoistMut, old.pHoistMut},           {c.pSubtreeMut, old.pSubtreeMut},
        {c.pPointMut, old.pPointMut},           {c.pointMutRate, old.pointMutRate},
        {c.pSubtreeCross, old.pSubtreeCross},   {c.learningRate, old.learningRate},
    };
    // A learning rate stored as 0.05 must come out at 0.025 or more and below 0.075.
    for (const auto& [value, stored] : doubles) {
      EXPECT_GE(value, 0.5 * stored) << stored;
      EXPECT_LT(value, 1.5 * stored) << stored;
    }
    const std::pair<double, double> wholes[] = {
        {c.popSize, old.popSize}, {c.nGenerations, old.nGenerations}, {c.nRounds, old.nRounds},
        {static_cast<double>(c.seed), static_cast<double>(old.seed)}};
    // Whole numbers have their bounds cut to integers and may reach the upper one. A popSize of 21
    // gives 10.5 and 31.5, so 10 to 31 is allowed; a seed of 7 gives 3 to 10.
    for (const auto& [value, stored] : wholes) {
      EXPECT_GE(value, std::trunc(0.5 * stored)) << stored;
      EXPECT_LE(value, std::trunc(1.5 * stored)) << stored;
    }
  }
}

}  // namespace
