// The predictor of a family whose stored model predicts one row of input
// values at a time: the model is opened once, each row is predicted from
// memory, and failures print the family's console line.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/status.h"
#include "families/familyio/family.h"

namespace familyio {

// model: the opened model, or why it could not be opened. predict_row(model,
// values) answers a core::Result<double>. error_label starts the console line
// of a failure ("PredictVanta ridge - ").
template <typename Model, typename PredictRow>
core::Result<Predictor> PredictorOf(const core::Result<std::shared_ptr<const Model>>& model, PredictRow predict_row,
                                    std::string error_label) {
  if (!model.ok()) {
    console::ErrorShort(error_label + model.message());
    return model.status();
  }
  return Predictor([model = model.value(), predict_row = std::move(predict_row),
                    error_label = std::move(error_label)](const std::vector<double>& values) -> algoutils::PredictionResult {
    auto prediction = predict_row(*model, values);
    if (!prediction.ok()) {
      console::ErrorShort(error_label + prediction.message());
      return {prediction.status(), -1};
    }
    return {core::Status::Ok(), *prediction};
  });
}

// One row through a predictor that may not have opened.
inline algoutils::PredictionResult PredictOneRow(const core::Result<Predictor>& predictor,
                                                 const std::vector<double>& values) {
  if (!predictor.ok()) return {predictor.status(), -1};
  return (*predictor)(values);
}

}  // namespace familyio
