// The regression families in the order they are trained. A family that is not
// part of this build has no entry function and is left out of the contest.
#pragma once

#include <functional>
#include <string>

#include "data/dataset.h"
#include "data/family_result.h"
#include "train/regression.h"

namespace train {

struct RegressionFamily {
  const char* word;          // in "Runallxp Skipping <word> - ..."
  const char* display_name;  // in "Best Algorithm ... is <display name>"
  // Trains the family; previous_runs is the run count the family before it
  // reported (gradient boosting continues the symbolic-regression count).
  std::function<algoutils::FamilyResult(const base::Dataset&, const TrainingRequest&, int previous_runs)> run;
};

enum RegressionSlot { kLinearGradient = 0, kLinear = 1, kSymreg = 2, kBoosting = 3, kRidge = 4, kRegressionFamilies = 5 };

// The five families in training order: gradient-descent linear, least-squares
// linear, symbolic regression, gradient boosting, ridge.
const RegressionFamily* RegressionFamilies();

}  // namespace train
