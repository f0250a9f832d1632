// The configuration of one gradient-boosting sub-model and its fit-parameter
// text, the one-line JSON object that the parameter file stores:
//
//   {"flavor":"boosting","lossName":"mse","evalName":"","parsimonyCoeff":0.0001000,...,"seed":3,"ignoredCols":""}
//
// (doubles with seven decimals, booleans as the texts "true", no line end).
#pragma once

#include <cstdint>
#include <string>

#include "gpestimator/gp_config.h"

namespace gradientboost {

struct fitCmd {
  std::string flavor = "boosting";
  std::string lossName = "mse";
  std::string evalName;
  double parsimonyCoeff = 0;
  bool polishBest = true;
  std::string funcs = "min,max,add,sub,mul,div";
  double constMin = -5;
  double constMax = 5;
  double pConst = 0;
  double pFull = 0;
  double pLeaf = 0;
  unsigned minHeight = 3;
  unsigned maxHeight = 5;
  unsigned nPops = 1;
  unsigned popSize = 0;
  unsigned nGenerations = 0;
  double pHoistMut = 0;
  double pSubtreeMut = 0;
  double pPointMut = 0;
  double pointMutRate = 0;
  double pSubtreeCross = 0;
  unsigned nRounds = 0;
  unsigned nEarlyStoppingRounds = 4;
  double learningRate = 0;
  bool lineSearch = true;
  double rowSampling = 1;
  double colSampling = 1;
  bool useBestRounds = true;
  unsigned monitorEvery = 1;
  int64_t seed = 0;
  bool verbose = false;
  std::string ignoredCols;
  std::string outputPath;  // not used
  std::string targetCol;   // not used
  std::string valPath;     // not used
  // When the polish of a round's best program stops (see GPConfig): settings
  // of this build, not part of the fit-parameter text (the curve bench varies
  // them).
  uint64_t polishEvaluations = symreg::kPolishEvaluations;
  unsigned polishProgressGenerations = symreg::kPolishProgressGenerations;
  double polishProgressTolerance = symreg::kPolishProgressTolerance;

  bool operator==(const fitCmd&) const = default;
};

// A configuration with every fixed value set and every tunable value 0.
fitCmd FixedFitCmd();

// The configuration's fit-parameter text.
std::string FitParameterText(const fitCmd& cmd);

// A copy of cmd with lossName "mse", and its fit-parameter text.
struct FitCmdText {
  fitCmd cmd;
  std::string text;
};
FitCmdText constructFitstruct(const fitCmd& cmd);

// A configuration to try, a copy of it and its fit-parameter text. With
// oldvalid 0 a fresh draw: one position per integer range and one position d
// shared by every list of doubles; otherwise every tunable value of oldprog
// drawn within [0.5 v, 1.5 v) (whole numbers: between the truncated bounds,
// both included). The fixed values are set either way. Draws use the
// process-wide random source and are not reproducible.
struct NewFitCmdResult {
  fitCmd cmd;
  fitCmd copy;
  std::string text;
};
NewFitCmdResult newFitCmd(const fitCmd& oldprog, int oldvalid);

}  // namespace gradientboost
