/*
 * Opens a stored model once and returns a closure that predicts one row per call, so an unreadable
 * file fails in Open while a row's own problem shows up in that call's result.
 */
#include "core/console.h"
#include "families/familyio/family.h"
#include "families/symreg/model_cache.h"
#include "families/symreg/symreg.h"
#include "modelfiles/names.h"

namespace symreg {
namespace {

algoutils::PredictionResult PredictStored(const serialModel& stored, const std::vector<double>& values) {
  // Must precede the dereference of Model below; the status stays Ok, so the caller sees only the
  // -1.
  if (stored.empty() || !stored.Model) {
    console::Error("Predict SYMREG serial is empty.");
    return {core::Status::Ok(), -1};
  }
  const core::Result<std::vector<double>> predictions = stored.Model->PredictRow(values);
  if (!predictions.ok()) {
    console::Error("Predict - " + predictions.message());
    return {predictions.status(), -1};
  }
  // Calling front() on an empty vector is undefined, so no prediction becomes an error first.
  if (predictions->empty()) return {core::Error("Error: the model gave no prediction"), -1};
  return {core::Status::Ok(), predictions->front()};
}

}  // namespace

core::Result<familyio::Predictor> Open(const familyio::ModelRef& ref) {
  const std::string path = modelfiles::ModelPath(ref.models_folder, ref.model_name, ref.usedeploy);
  auto stored = readModelCached(path, ref.passphrase);
  if (!stored.ok()) {
    console::Error("Predict - " + stored.message());
    return stored.status();
  }
  // The closure keeps its own copy of the handle, because the local stored ends when Open returns.
  return familyio::Predictor(
      [stored = stored.value()](const std::vector<double>& values) { return PredictStored(*stored, values); });
}

}  // namespace symreg
