/*
 * Produces the configurations a training tries, each with its one-line text. newFitCmd either
 * draws fresh values from set ranges or varies an earlier configuration by up to half of each
 * value. Both ways start from FixedFitCmd and fill in the tunable values, then constructFitstruct
 * adds the text. The draws come from process-wide random state, so separate calls influence each
 * other's sequence.
 */
#include "families/gradientboost/fit_cmd.h"

#include <fmt/printf.h>

#include <climits>
#include <cmath>

#include "core/random.h"
#include "data/random_draws.h"

namespace gradientboost {
namespace {

// FromList reads index position + 1, so a position may be at most 48; the largest d drawn below is
// 48 and reaches the last index, 49.
constexpr int kListLength = 50;

// Element position + 1 of a fresh list of kListLength uniform values.
double FromList(double min, double max, int position) {
  return algoutils::RandFloats(min, max, kListLength)[static_cast<size_t>(position + 1)];
}

// Element position + 1 of a random ordering of min .. max.
int FromOrdering(int min, int max, int position) {
  // The range must hold more than position + 1 values. The tightest case is the seed: 0 .. 10 has
  // 11 values, and the largest f, 9, reads index 10, the last one.
  return algoutils::RandInts(min, max)[static_cast<size_t>(position + 1)];
}

double Derive(double v) { return algoutils::RandFloatsSingle(0.5 * v, 1.5 * v); }

// The bounds are cut toward zero before the draw: 3 gives 1.5 and 4.5, hence 1 to 4. A value of 1
// can become 0, and 0 stays 0, so a clock-seeded configuration remains clock-seeded.
int64_t DeriveWhole(int64_t v) {
  const auto clamp = [](double x) {
    // Converting a double outside the int range is undefined, so the limit comes before the cast:
    // 3000000000 gives an upper bound of 4500000000, which is held at 2147483647.
    return static_cast<int>(std::max<double>(INT_MIN, std::min<double>(INT_MAX, std::trunc(x))));
  };
  return algoutils::RandIntsSingle(clamp(0.5 * static_cast<double>(v)), clamp(1.5 * static_cast<double>(v)));
}

unsigned DeriveUnsigned(unsigned v) {
  const int64_t drawn = DeriveWhole(v);
  // Without this check a negative draw would wrap to a huge count, -1 becoming 4294967295.
  return drawn < 0 ? 0u : static_cast<unsigned>(drawn);
}

fitCmd FreshFitCmd() {
  fitCmd cmd = FixedFitCmd();
  const int a = static_cast<int>(core::globalrng::Int63n(19));
  const int b = static_cast<int>(core::globalrng::Int63n(6));
  const int d = static_cast<int>(core::globalrng::Int63n(49));
  const int e = static_cast<int>(core::globalrng::Int63n(39));
  const int f = static_cast<int>(core::globalrng::Int63n(10));
  // The position d is shared, but each call draws a new list, so equal ranges such as those of
  // pConst and pFull still get separate values.
  cmd.parsimonyCoeff = FromList(0.00005, 0.0009, d);
  cmd.pConst = FromList(0.025, 0.759, d);
  cmd.pFull = FromList(0.025, 0.759, d);
  cmd.pLeaf = FromList(0.025, 0.759, d);
  cmd.popSize = static_cast<unsigned>(FromOrdering(20, 50, a));
  cmd.nGenerations = static_cast<unsigned>(FromOrdering(3, 10, b));
  cmd.pHoistMut = FromList(0.05, 0.615559028, d);
  cmd.pSubtreeMut = FromList(0.05, 0.615559028, d);
  cmd.pPointMut = FromList(0.05, 0.615559028, d);
  cmd.pointMutRate = FromList(0.015, 0.75559028, d);
  cmd.pSubtreeCross = FromList(0.025, 0.755559028, d);
  cmd.nRounds = static_cast<unsigned>(FromOrdering(10, 50, e));
  cmd.learningRate = FromList(0.001, 0.115, d);
  cmd.seed = FromOrdering(0, 10, f);
  return cmd;
}

fitCmd DerivedFitCmd(const fitCmd& s) {
  // Starting from the fixed values rather than from s means that settings not derived below, such
  // as funcs or the polish limits, are not carried over from s.
  fitCmd cmd = FixedFitCmd();
  cmd.parsimonyCoeff = Derive(s.parsimonyCoeff);
  cmd.pConst = Derive(s.pConst);
  cmd.pFull = Derive(s.pFull);
  cmd.pLeaf = Derive(s.pLeaf);
  cmd.popSize = DeriveUnsigned(s.popSize);
  cmd.nGenerations = DeriveUnsigned(s.nGenerations);
  cmd.pHoistMut = Derive(s.pHoistMut);
  cmd.pSubtreeMut = Derive(s.pSubtreeMut);
  cmd.pPointMut = Derive(s.pPointMut);
  cmd.pointMutRate = Derive(s.pointMutRate);
  cmd.pSubtreeCross = Derive(s.pSubtreeCross);
  cmd.nRounds = DeriveUnsigned(s.nRounds);
  cmd.learningRate = Derive(s.learningRate);
  cmd.seed = DeriveWhole(s.seed);
  return cmd;
}

}  // namespace

fitCmd FixedFitCmd() { return fitCmd{}; }

std::string FitParameterText(const fitCmd& c) {
  // Several fields are literals here, among them lossName, lineSearch and nPops, so changing them
  // in the configuration does not change the text. Seven decimals round the doubles: 0.00012345678
  // is written as 0.0001235, so a configuration read back can differ slightly from the one fitted.
  return fmt::sprintf(
      "{\"flavor\":\"boosting\",\"lossName\":\"mse\",\"evalName\":\"\",\"parsimonyCoeff\":%.7f,\"polishBest\":"
      "\"true\",\"funcs\":\"%s\",\"constMin\":%.7f,\"constMax\":%.7f, \"pConst\":%.7f, \"pFull\":%.7f, "
      "\"pLeaf\":%.7f, \"minHeight\":%d, \"maxHeight\":%d, \"nPops\":1, \"popSize\":%d,\"nGenerations\":%d, "
      "\"pHoistMut\":%.7f, \"pSubtreeMut\":%.7f, \"pPointMut\":%.7f, \"pointMutRate\":%.7f, "
      "\"pSubtreeCross\":%.7f, \"nRounds\":%d,\"nEarlyStoppingRounds\":%d,\"learningRate\":%.7f,\"lineSearch\":"
      "\"true\",\"rowSampling\":1.0,\"colSampling\":1.0,\"useBestRounds\":\"true\",\"monitorEvery\":1,\"seed\":%d,"
      "\"ignoredCols\":\"\"}",
      c.parsimonyCoeff, c.funcs, c.constMin, c.constMax, c.pConst, c.pFull, c.pLeaf, c.minHeight, c.maxHeight,
      c.popSize, c.nGenerations, c.pHoistMut, c.pSubtreeMut, c.pPointMut, c.pointMutRate, c.pSubtreeCross,
      c.nRounds, c.nEarlyStoppingRounds, c.learningRate, c.seed);
}

FitCmdText constructFitstruct(const fitCmd& cmd) {
  FitCmdText result{cmd, ""};
  // The text names mse as a literal, so the configuration is made to agree with it.
  result.cmd.lossName = "mse";
  result.text = FitParameterText(result.cmd);
  return result;
}

NewFitCmdResult newFitCmd(const fitCmd& oldprog, int oldvalid) {
  // With oldvalid 0 the contents of oldprog are ignored, so a default one will do.
  const FitCmdText made = constructFitstruct(oldvalid == 0 ? FreshFitCmd() : DerivedFitCmd(oldprog));
  return {made.cmd, made.cmd, made.text};
}

}  // namespace gradientboost
