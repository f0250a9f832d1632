// Training of one gradient-descent predictor.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"
#include "families/lineargradient/normalize.h"
#include "families/lineargradient/predict.h"

namespace lineargd {

struct LearnConfiguration {
  std::string TrainingFileName;    // not used
  std::string PredictionFileName;  // not used
  double Alpha = 0;                // learning rate
  int NumberIteration = 0;         // descent steps
  bool PrintCostFunction = false;  // cost plots
  std::string Depvar;              // not used by the learner
  int Modelruns = 0;               // not used by the learner
  int Isdeploy = 0;                // not used by the learner
};

// The configuration in its default text form, fields in order: "{  1.2 800 false y 3 1}".
std::string ConfigurationText(const LearnConfiguration& config);

// Scales inputs with Normalize and runs LinearGradient from zero parameters
// (one more than the first row's width) with the configuration's Alpha,
// NumberIteration and PrintCostFunction. The predictor holds xtest as the rows
// it predicts (not owned; it must outlive the predictor). Rows that cannot be
// scaled leave no data, so the descent fails with
// "Lineargradient: Error no data ".
core::Result<PredictSlice> Learn(const LearnConfiguration& config, const Rows& inputs,
                                 const std::vector<double>& y, Rows* xtest);

// Learn on inputs that Normalize scaled already (as scaled), so that
// sub-models of the same rows share one scaled copy; a failed scaling is an
// empty Normalized.
// dumpData as LinearGradient's.
core::Result<PredictSlice> LearnScaled(const LearnConfiguration& config, const Normalized& scaled,
                                       const std::vector<double>& y, Rows* xtest, bool dumpData = true);

}  // namespace lineargd
