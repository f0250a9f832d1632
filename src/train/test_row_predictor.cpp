#include "train/test_row_predictor.h"

#include <memory>
#include <utility>

#include "core/console.h"
#include "core/console_hold.h"

namespace train {

TestRowPredictor OpenTestRowPredictor(const families::FamilyEntry* family, families::PredictArgs args) {
  if (family == nullptr) return [](const std::string&) { return -1.0; };
  // The lines of a failed opening are dropped: each row then prints them as
  // it fails on its own.
  std::string lines;
  core::Result<algoutils::RowPredictor> opened = [&] {
    console::HoldLines hold(&lines);
    return family->open(args);
  }();
  if (!opened.ok()) {
    return [family, args = std::move(args)](const std::string& inputs) mutable {
      args.inputs = inputs;
      const double prediction = family->predict(args).prediction;
      args.echo = false;
      return prediction;
    };
  }
  console::PrintRaw(lines);
  return [predictor = std::move(opened).value()](const std::string& inputs) { return predictor(inputs).prediction; };
}

}  // namespace train
