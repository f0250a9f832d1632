// The plain JSON copy of a training record beside the model: the key's "_.info"
// file. When it could not be written, the orchestrator left the record in the
// key's "_.infow" file instead; the next reader promotes that pending copy.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"

namespace modelfiles {

// If the key's "_.infow" file exists, it replaces the key's "_.info" file.
// Failures are ignored: the following read reports what is there. Returns the
// stamp of the shared file cache (file_cache.h) from which on the key is
// known to have no pending record while the stamp stays the same, else 0.
uint64_t PromoteRecordFile(const std::string& folder, const std::string& key);

// Promotes, then reads the key's "_.info" file in folder. A key that may not
// name a file (see IsSafeName) is refused without touching any file.
core::Result<std::string> ReadRecordFile(const std::string& folder, const std::string& key);

}  // namespace modelfiles
