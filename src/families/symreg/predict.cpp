/*
 * Answers prediction requests from a stored model file. OpenPredictor resolves the path, loads the
 * model through the cache and returns a callable that holds it, and Predict runs that callable
 * once for a single row. Both routes end in PredictStored, so single-row and many-row requests
 * share one set of answers and console lines.
 */
#include "core/console.h"
#include "families/familyio/familyio.h"
#include "families/symreg/model_cache.h"
#include "families/symreg/symreg.h"
#include "modelfiles/names.h"

namespace symreg {
namespace {

algoutils::PredictionResult PredictStored(const serialModel& stored, const std::string& inputdata) {
  if (stored.empty() || !stored.Model) {
    console::Error("Predict SYMREG serial is empty.");
    return {core::Status::Ok(), -1};
  }
  const core::Result<std::vector<double>> predictions = stored.Model->PredictRow(familyio::ReadInputValues(inputdata));
  if (!predictions.ok()) {
    console::Error("Predict - " + predictions.message());
    return {predictions.status(), -1};
  }
  // Checked before front(), which is undefined on an empty vector.
  if (predictions->empty()) return {core::Error("Error: the model gave no prediction"), -1};
  return {core::Status::Ok(), predictions->front()};
}

}  // namespace

core::Result<algoutils::RowPredictor> OpenPredictor(const std::string& pk, int usedeploy,
                                                   const std::string& fullpathtomodels,
                                                   const std::string& passphrase) {
  const std::string path = modelfiles::ModelPath(fullpathtomodels, pk, usedeploy);
  auto stored = readModelCached(path, passphrase);
  if (!stored.ok()) {
    console::Error("Predict - " + stored.message());
    return stored.status();
  }
  // The lambda captures its own copy of the cached handle, so nothing in it refers to the local
  // result once this function has returned.
  return algoutils::RowPredictor([stored = stored.value()](const std::string& inputdata) {
    return PredictStored(*stored, inputdata);
  });
}

algoutils::PredictionResult Predict(const std::string& pk, const std::string& inputdata, int usedeploy,
                                    const std::string& fullpathtomodels, const std::string& passphrase) {
  auto predictor = OpenPredictor(pk, usedeploy, fullpathtomodels, passphrase);
  if (!predictor.ok()) return {predictor.status(), -1};
  return (*predictor)(inputdata);
}

}  // namespace symreg
