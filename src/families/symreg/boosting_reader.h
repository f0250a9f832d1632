// Reading gradient-boosting model files ("_jsongb" models, flavor
// "boosting"): the prediction entry hands the envelope's "model" value to
// ReadBoostingModel, which decodes it into a model that predicts as the
// boosting model. A model that fails to decode gives an empty envelope, like a
// damaged formula program.
#pragma once

#include <memory>

#include "core/json.h"
#include "core/status.h"
#include "families/symreg/model_file.h"

namespace symreg {

// True in every build that links the boosting model.
bool BoostingModelAvailable();

core::Result<std::shared_ptr<const StoredModel>> ReadBoostingModel(const core::json::Json& model);

}  // namespace symreg
