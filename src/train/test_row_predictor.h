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

}  // namespace train
