#include "modelfiles/record_file.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "core/files.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/names.h"

namespace modelfiles {
namespace {

// Rename errors that mean the target name holds something a rename cannot
// replace.
bool TargetInTheWay(int error) { return error == EISDIR || error == ENOTEMPTY || error == EEXIST; }

}  // namespace

uint64_t PromoteRecordFile(const std::string& folder, const std::string& key) {
  if (!IsSafeName(key)) return 0;
  const std::string pending = PathIn(folder, key, kPendingInfoSuffix);
  uint64_t missing_at = 0;
  if (!SharedFileCache().Exists(pending, &missing_at)) return missing_at;
  const std::string current = PathIn(folder, key, kInfoSuffix);
  // Renaming over the old record replaces it in one step, so no reader finds
  // the key without a record. Only when the old name is in the way (a folder,
  // say) is it removed first. Any other failure, above all a pending file that
  // a concurrent reader has just promoted, leaves both names alone: removing
  // then would delete the record that reader put in place.
  if (std::rename(pending.c_str(), current.c_str()) == 0) return 0;
  if (!TargetInTheWay(errno)) return 0;
  // Two readers that both met the obstacle take turns, and each tries the plain
  // rename again first: the later one then finds the pending file gone instead
  // of removing the record the earlier one just promoted.
  static std::mutex obstacle_mutex;
  std::lock_guard<std::mutex> lock(obstacle_mutex);
  if (std::rename(pending.c_str(), current.c_str()) == 0 || !TargetInTheWay(errno)) return 0;
  std::remove(current.c_str());
  std::rename(pending.c_str(), current.c_str());
  return 0;
}

core::Result<std::string> ReadRecordFile(const std::string& folder, const std::string& key) {
  if (!IsSafeName(key)) return core::Error("no model is named \"" + key + "\"");
  PromoteRecordFile(folder, key);
  return core::ReadFile(PathIn(folder, key + kInfoSuffix));
}

}  // namespace modelfiles
