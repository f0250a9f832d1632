// The winner's predictions of the test rows after a training: its model file,
// just written, is opened and decrypted once rather than once per row.
#pragma once

#include <functional>
#include <vector>

#include "families/registry/family_registry.h"

namespace train {

// One test row's input values -> the winner's prediction.
using TestRowPredictor = std::function<double(const std::vector<double>& values)>;

// Opens the stored model with family's open verb; each row then answers what
// the model answers for it alone, with the same console lines (model.echo
// holds for the first row only, later rows are quiet). A failed prediction is
// kept as the predictor returned it. When the model cannot be opened, every
// row tries to open it on its own and fails there as it would alone; a null
// family predicts -1.
TestRowPredictor OpenTestRowPredictor(const families::FamilyEntry* family, familyio::ModelRef model);

// The winner's predictions of rows, each rounded by round first: what
// OpenTestRowPredictor's predictor answers row by row, with its console
// lines. A family that predicts many rows at once (open_rows) gets the
// rounded rows a block at a time, with the same answers; a block it cannot
// answer goes row by row as above. before(row) runs for each row before it
// is predicted (the regression's console dump of the row).
std::vector<double> PredictTestRows(
    const families::FamilyEntry* family, const familyio::ModelRef& model, base::RowsView rows,
    const std::function<std::vector<double>(const std::vector<double>&)>& round,
    const std::function<void(const std::vector<double>&)>& before = nullptr);

}  // namespace train
