/*
 * Lets a search over numeric inputs drive a model whose preparation also expects categorical ones.
 * One half drops the categorical columns from the training rows, and the other wraps a predictor
 * factory so that each candidate is filled back up to the full column list, prepared and passed on
 * as text. Both walk the preparation's columns in the same order, which is what ties a candidate's
 * values to their columns.
 */
#include "optimize/prepared_inputs.h"

#include <memory>
#include <string_view>
#include <utility>

#include "core/numtext.h"
#include "preparation/cells.h"

namespace tarnoptimize {
namespace {

using preparation::ColumnKind;

// The model's inputs of one candidate ("1.5,2"), as the text a family's
// predictor reads: the numbers in their shortest exact form.
core::Result<std::string> PreparedText(std::string_view candidate, const preparation::Preparation& preparation) {
  std::vector<std::string_view> cells;
  for (const preparation::InputColumn& column : preparation.columns()) {
    if (column.kind == ColumnKind::kCategorical) {
      // A categorical column uses up no candidate value; without levels its cell is empty.
      cells.emplace_back(column.levels.empty() ? std::string_view() : std::string_view(column.levels.front()));
      continue;
    }
    const size_t comma = candidate.find(',');
    cells.push_back(candidate.substr(0, comma));
    // "1.5,2" yields "1.5" and leaves "2". The last value has no comma, so the rest is cleared
    // explicitly: npos + 1 would wrap to 0 and remove nothing.
    candidate.remove_prefix(comma == std::string_view::npos ? candidate.size() : comma + 1);
  }
  ASSIGN_OR_RETURN(const std::vector<double> inputs, preparation.Apply(cells));
  std::string text;
  for (size_t i = 0; i < inputs.size(); ++i) text += (i ? "," : "") + core::FormatShortest64(inputs[i]);
  return text;
}

}  // namespace

core::Result<TextRows> NumericInputRows(const TextRows& rows, const preparation::Preparation& preparation) {
  const auto& columns = preparation.columns();
  if (rows.empty() || rows.front().size() != columns.size()) {
    return core::Error("the training file's inputs are no longer those the model was trained on");
  }
  // Names must match position by position, because cells are later paired with columns by index
  // alone.
  for (size_t c = 0; c < columns.size(); ++c) {
    if (rows.front()[c] != columns[c].name) {
      return core::Error("the training file's input " + rows.front()[c] + " is not the model's input " +
                         columns[c].name);
    }
  }
  TextRows numeric;
  numeric.reserve(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::string> cells;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].kind == ColumnKind::kCategorical) continue;
      // Row 0 holds the names, so it is never tested for missing cells.
      const bool missing = r > 0 && preparation::IsMissingCell(rows[r][c]);
      cells.push_back(missing ? core::FormatShortest64(columns[c].fill) : rows[r][c]);
    }
    numeric.push_back(std::move(cells));
  }
  return numeric;
}

PredictorFactory PreparedFactory(PredictorFactory factory, preparation::Preparation preparation) {
  // Shared ownership lets each predictor and each copy of the closures use one preparation, even
  // after the factory is gone.
  auto shared = std::make_shared<const preparation::Preparation>(std::move(preparation));
  return [factory = std::move(factory), shared](
             const families::FamilyEntry& family, const std::string& model_name, int usedeploy,
             const std::string& models_folder) -> RowPredictor {
    RowPredictor numbers = factory(family, model_name, usedeploy, models_folder);
    return [numbers = std::move(numbers), shared](const std::string& candidate) {
      core::Result<std::string> inputs = PreparedText(candidate, *shared);
      if (!inputs.ok()) return algoutils::PredictionResult{inputs.status(), -1};
      return numbers(*inputs);
    };
  };
}

}  // namespace tarnoptimize
