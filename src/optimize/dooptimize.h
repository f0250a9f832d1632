// One optimisation: reads the stored model's record and training data, draws
// 50 000 candidate points within the bounds, refines around the best with
// 20 000 points within epsilon percent, and answers and stores the result.
#pragma once

#include <string>

#include "optimize/scorer.h"
#include "predict/vantapredict.h"

namespace tarnoptimize {

inline constexpr int kFirstStageCandidates = 50000;
inline constexpr int kRefinementCandidates = 20000;

struct OptimizeOutcome {
  std::string body;       // the answer document; empty or {"ERROR":...} on failure
  std::string streamlog;  // the summary on success, else the ERROR line printed
};

// Runs the optimisation the request describes (Algokey, Inputdata as the
// constraint list, Ismin, Stretch, A1constype, Usedeploy, Epsilon, Topicid,
// Fullpathtomodels, Identifier). tarnhost is the Host the request came to;
// predictions go through predictors made by factory. A model trained on raw
// rows is optimised over its numeric inputs (optimize/prepared_inputs.h); its
// preparation file is opened with passphrase.
OptimizeOutcome Dooptimize(const predict::Vantapredict& request, const std::string& tarnhost,
                           const PredictorFactory& factory, const std::string& passphrase = {});

}  // namespace tarnoptimize
