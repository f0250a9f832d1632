#include "modelfiles/record_file.h"

#include <cstdio>

#include "core/files.h"
#include "modelfiles/names.h"

namespace modelfiles {

void PromoteRecordFile(const std::string& folder, const std::string& key) {
  if (!IsSafeName(key)) return;
  const std::string pending = PathIn(folder, key + kPendingInfoSuffix);
  const std::string current = PathIn(folder, key + kInfoSuffix);
  if (!core::FileExists(pending)) return;
  // Renaming over the old record replaces it in one step, so no reader finds
  // the key without a record; only when that fails (the old name is a folder,
  // say) is the old name removed first.
  if (std::rename(pending.c_str(), current.c_str()) != 0) {
    std::remove(current.c_str());
    std::rename(pending.c_str(), current.c_str());
  }
}

core::Result<std::string> ReadRecordFile(const std::string& folder, const std::string& key) {
  if (!IsSafeName(key)) return core::Error("no model is named \"" + key + "\"");
  PromoteRecordFile(folder, key);
  return core::ReadFile(PathIn(folder, key + kInfoSuffix));
}

}  // namespace modelfiles
