// Predicting candidate inputs with the stored model: the family is chosen by
// the model name's suffix, the prediction rounded to three decimals and, for
// regression models, passed through the plausibility check.
#pragma once

#include <functional>
#include <string>

#include "data/family_result.h"
#include "families/registry/family_registry.h"

namespace tarnoptimize {

// Predicts one input row given as text ("1.500,2.000").
using RowPredictor = std::function<algoutils::PredictionResult(const std::string& inputs)>;

// Makes the predictor for a model; called once per request, so a predictor
// may keep the opened model for all of the request's rows.
using PredictorFactory =
    std::function<RowPredictor(const families::FamilyEntry& family, const std::string& model_name,
                               int usedeploy, const std::string& models_folder)>;

// The production factory: the family's model is opened once per request with
// passphrase and every row is predicted from memory (OpenFamilyPredictor).
PredictorFactory DispatchPredictorFactory(std::string passphrase);

// The family by suffix, tested in the optimizer's order
// (families::kOptimizerOrder); nullptr when none matches.
const families::FamilyEntry* FamilyForOptimizer(const std::string& model_name);

// Whether the family's predictions are regression values that need the
// target mean and spread. Logistic and neural-network models are classifiers:
// no target statistics exist for them. A name no family owns reads them too.
bool UsesTargetStatistics(const families::FamilyEntry* family);

// One candidate's prediction. implausible: the plausibility check replaced the
// model's prediction by the target mean, so prediction is not what the model
// says at that point.
struct CandidatePrediction {
  core::Status error;
  double prediction = 0;
  bool implausible = false;
};

// dovantapredict bound to one model for a whole request.
class CandidateScorer {
 public:
  CandidateScorer(std::string model_name, int usedeploy, std::string models_folder, double ymean, double ystd,
                  const PredictorFactory& factory);

  // A model name without a known suffix predicts -999 without error; a failed
  // family entry gives its error and -999; otherwise the prediction rounded to
  // three decimals (halves away from zero), checked for plausibility when the
  // family uses target statistics.
  CandidatePrediction dovantapredict(const std::string& inputs) const;

  const std::string& model_name() const { return model_name_; }
  // Why the check replaces predictions, for a WARN line: the target mean and
  // the plausible band.
  std::string PlausibleBandText() const;

 private:
  std::string model_name_;
  const families::FamilyEntry* family_;
  double ymean_;
  double ystd_;
  RowPredictor predict_;
};

}  // namespace tarnoptimize
