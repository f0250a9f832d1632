#include "train/test_row_predictor.h"

#include <memory>
#include <utility>

#include "core/console.h"
#include "core/console_hold.h"

namespace train {

TestRowPredictor OpenTestRowPredictor(const families::FamilyEntry* family, familyio::ModelRef model) {
  if (family == nullptr) return [](const std::vector<double>&) { return -1.0; };
  // The lines of a failed opening are dropped: each row then prints them as
  // it fails on its own.
  std::string lines;
  core::Result<familyio::Predictor> opened = [&] {
    console::HoldLines hold(&lines);
    return family->open(model);
  }();
  if (!opened.ok()) {
    return [family, model = std::move(model)](const std::vector<double>& values) mutable {
      const double prediction = families::PredictOne(*family, model, values).prediction;
      model.echo = false;
      return prediction;
    };
  }
  console::PrintRaw(lines);
  return [predictor = std::move(opened).value()](const std::vector<double>& values) {
    return predictor(values).prediction;
  };
}

}  // namespace train
