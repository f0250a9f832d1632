#include "families/symreg/boosting_reader.h"

namespace symreg {

// EXTENSION POINT: replace both bodies when the gradient-boosting model exists.
bool BoostingModelAvailable() { return false; }

core::Result<std::shared_ptr<const StoredModel>> ReadBoostingModel(const core::json::Json& /*model*/) {
  return core::Error("Error: gradient boosting models cannot be read by this build yet");
}

}  // namespace symreg
