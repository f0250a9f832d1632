#include "core/console.h"
#include "families/familyio/familyio.h"
#include "families/symreg/model_cache.h"
#include "families/symreg/symreg.h"
#include "modelfiles/names.h"

namespace symreg {

algoutils::PredictionResult Predict(const std::string& pk, const std::string& inputdata, int usedeploy,
                                    const std::string& fullpathtomodels, const std::string& passphrase) {
  const core::Result<serialModel> stored =
      readModelCached(modelfiles::ModelPath(fullpathtomodels, pk, usedeploy), passphrase);
  if (!stored.ok()) {
    console::Error("Predict - " + stored.message());
    return {stored.status(), -1};
  }
  if (stored->empty() || !stored->Model) {
    console::Error("Predict SYMREG serial is empty.");
    return {core::Status::Ok(), -1};
  }
  // One column per input value, each holding the one row.
  op::Matrix columns;
  for (double value : familyio::ReadInputValues(inputdata)) columns.push_back({value});
  const core::Result<std::vector<double>> predictions = stored->Model->Predict(columns, false);
  if (!predictions.ok()) {
    console::Error("Predict - " + predictions.message());
    return {predictions.status(), -1};
  }
  if (predictions->empty()) return {core::Error("Error: the model gave no prediction"), -1};
  return {core::Status::Ok(), predictions->front()};
}

}  // namespace symreg
