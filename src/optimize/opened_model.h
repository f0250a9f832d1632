// The stored model of an optimisation, opened once for all of its candidate
// rows through the family's open entry.
#pragma once

#include <string>

#include "data/family_result.h"
#include "families/registry/family_registry.h"
#include "optimize/scorer.h"

namespace tarnoptimize {

// The family's predictor of the model, opened now, reading each row from its
// text. The network echoes its first row and itself, then stays quiet. A model
// that cannot be opened (its line printed once) gives a predictor that answers
// that error for every row.
RowPredictor OpenFamilyPredictor(const families::FamilyEntry& family, const std::string& model_name, int usedeploy,
                                 const std::string& models_folder, const std::string& passphrase);

}  // namespace tarnoptimize
