// The winner's predictions of the test rows after a training: its model file,
// just written, is opened and decrypted once rather than once per row.
#pragma once

#include <functional>
#include <string>

#include "families/registry/family_registry.h"

namespace train {

// One test row's input text -> the winner's prediction.
using TestRowPredictor = std::function<double(const std::string& inputs)>;

// Opens the stored model args names (args.inputs unused) with family's open
// entry; each row then answers what family's prediction entry answers for it,
// with the same console lines (args.echo holds for the first row only, later
// rows are quiet). A failed prediction is kept as the entry returned it. When
// the model cannot be opened, every row goes through the prediction entry on
// its own and fails there as it would alone; a null family predicts -1.
TestRowPredictor OpenTestRowPredictor(const families::FamilyEntry* family, families::PredictArgs args);

}  // namespace train
