// The trained models as the models folder holds them, read-only: the record
// files ("<key>_.info", or a pending "<key>_.infow") and the test results
// ("<key>_predictions.csv"). Nothing here writes, promotes or locks a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/status.h"

namespace opsview {

inline constexpr char kModelsFolder[] = "./models";

// The number of keys with a record file in folder.
size_t CountStoredModels(const std::string& folder);

// The keys with a record file in folder, in name order.
std::vector<std::string> StoredKeys(const std::string& folder);

// The key's record file text (the pending copy when it is newer). A key that
// may not name a file is refused.
core::Result<std::string> ReadRecordText(const std::string& folder, const std::string& key);

// The key's test results CSV text.
core::Result<std::string> ReadPredictionsText(const std::string& folder, const std::string& key);

}  // namespace opsview
