/*
 * Opens a family's model a single time and returns a closure from row text to prediction; a failed
 * opening surfaces as the result of predicting rows, not as an error here.
 */
#include "optimize/opened_model.h"

#include <utility>

#include "families/familyio/familyio.h"

namespace tarnoptimize {

RowPredictor OpenFamilyPredictor(const families::FamilyEntry& family, const std::string& model_name,
                                 int usedeploy, const std::string& models_folder,
                                 const std::string& passphrase) {
  core::Result<familyio::Predictor> opened =
      family.open({.model_name = model_name,
                   .usedeploy = usedeploy,
                   .models_folder = models_folder,
                   .passphrase = passphrase});
  if (!opened.ok()) {
    return [error = opened.status()](const std::string&) { return algoutils::PredictionResult{error, -1}; };
  }
  // The closure owns the opened predictor, so it outlives this call.
  return [predictor = std::move(opened).value()](const std::string& inputs) {
    return predictor(familyio::ReadInputValues(inputs));
  };
}

}  // namespace tarnoptimize
