/*
 * Turns a family's open entry into a row predictor. Callers get a callable whether or not the
 * model opened, so they meet an open failure in the same place as a failed row.
 */
#include "optimize/opened_model.h"

namespace tarnoptimize {

algoutils::RowPredictor OpenFamilyPredictor(const families::FamilyEntry& family, const std::string& model_name,
                                            int usedeploy, const std::string& models_folder,
                                            const std::string& passphrase) {
  core::Result<algoutils::RowPredictor> opened =
      family.open({.model_name = model_name,
                   .usedeploy = usedeploy,
                   .models_folder = models_folder,
                   .passphrase = passphrase});
  if (opened.ok()) return std::move(opened).value();
  // The closure holds its own copy of the status, so the error outlives opened.
  return [error = opened.status()](const std::string&) { return algoutils::PredictionResult{error, -1}; };
}

}  // namespace tarnoptimize
