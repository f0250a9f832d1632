/*
 * Predicts test rows with a trained model and returns one value per row, in row order.
 * PredictTestRows prefers the family's batch predictor and hands it blocks of rounded rows;
 * without one, or for a block it fails on, it goes row by row through OpenTestRowPredictor. That
 * function opens the model once for all rows if it can, and otherwise lets every row open it anew.
 */
#include "train/test_row_predictor.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "core/console.h"
#include "core/console_hold.h"

namespace train {

TestRowPredictor OpenTestRowPredictor(const families::FamilyEntry* family, familyio::ModelRef model) {
  if (family == nullptr) return [](const std::vector<double>&) { return -1.0; };
  // The lines of a failed opening are dropped: each row then prints them as
  // it fails on its own.
  std::string lines;
  // The hold ends with this lambda, so the captured lines can be printed below without being
  // captured again.
  core::Result<familyio::Predictor> opened = [&] {
    console::HoldLines hold(&lines);
    return family->open(model);
  }();
  if (!opened.ok()) {
    // The lambda owns its copy of the model and is mutable because it switches echo off after the
    // first row; later rows then run without it.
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

namespace {

// The rounded rows handed to a family's batch predictor at a time.
constexpr size_t kTestRowBlock = 65536;

}  // namespace

// For each row before sees the unrounded values first, then round makes the row that is predicted.
// before may be empty.
std::vector<double> PredictTestRows(const families::FamilyEntry* family, const familyio::ModelRef& model,
                                    base::RowsView rows,
                                    const std::function<std::vector<double>(const std::vector<double>&)>& round,
                                    const std::function<void(const std::vector<double>&)>& before) {
  std::vector<double> predictions;
  predictions.reserve(rows.size());
  std::optional<familyio::RowsPredictor> batch;
  if (family != nullptr && family->open_rows != nullptr) {
    // A batch predictor that fails to open is no error here: batch stays empty and the rows go one
    // by one.
    if (auto opened = family->open_rows(model); opened.ok()) batch = std::move(opened).value();
  }
  if (!batch) {
    const TestRowPredictor predict = OpenTestRowPredictor(family, model);
    std::vector<double> values;
    for (const std::span<const double> row : rows) {
      values.assign(row.begin(), row.end());
      if (before) before(values);
      predictions.push_back(predict(round(values)));
    }
    return predictions;
  }
  // Opened only when a block fails, as the rows then go one by one.
  std::optional<TestRowPredictor> one_by_one;
  base::Rows block;
  std::vector<double> values;
  // 150000 rows make blocks of 65536, 65536 and 18928, so only one block of rounded rows is held
  // at a time.
  for (size_t begin = 0; begin < rows.size(); begin += kTestRowBlock) {
    const size_t end = std::min(rows.size(), begin + kTestRowBlock);
    block.clear();
    for (size_t i = begin; i < end; ++i) {
      values.assign(rows[i].begin(), rows[i].end());
      if (before) before(values);
      block.push_back(round(values));
    }
    // The count must match too, since a missing or extra answer would shift all later predictions
    // against their rows.
    if (auto answers = (*batch)(block); answers.ok() && answers->size() == block.size()) {
      predictions.insert(predictions.end(), answers->begin(), answers->end());
      continue;
    }
    if (!one_by_one) one_by_one = OpenTestRowPredictor(family, model);
    // The block already holds rounded rows, so neither before nor round runs a second time. The
    // next block tries the batch predictor again.
    for (const auto& row : block) predictions.push_back((*one_by_one)(row));
  }
  return predictions;
}

}  // namespace train
