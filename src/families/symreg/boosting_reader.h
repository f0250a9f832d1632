// EXTENSION POINT for gradient-boosting model files ("_jsongb" models, flavor
// "boosting"). The prediction entry hands the envelope's "model" value to
// ReadBoostingModel. The gradient-boosting model is not part of this build
// yet: until it is, BoostingModelAvailable() is false and ReadBoostingModel
// fails with a text saying so, which the prediction entry answers as an error.
// When the boosting model lands, ReadBoostingModel decodes it (returning a
// StoredModel whose Predict is the boosting model's) and
// BoostingModelAvailable() turns true; a model that then fails to decode gives
// an empty envelope like a damaged formula program.
#pragma once

#include <memory>

#include "core/json.h"
#include "core/status.h"
#include "families/symreg/model_file.h"

namespace symreg {

bool BoostingModelAvailable();

core::Result<std::shared_ptr<const StoredModel>> ReadBoostingModel(const core::json::Json& model);

}  // namespace symreg
