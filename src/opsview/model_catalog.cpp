/*
 * Finds trained models by the names of their record files and reads a key's record or test results
 * as raw text. Nothing is cached: each call looks at the folder again and sees what is there at
 * that moment.
 */
#include "opsview/model_catalog.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

#include "core/files.h"
#include "modelfiles/names.h"

namespace opsview {
namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::vector<std::string> StoredKeys(const std::string& folder) {
  std::set<std::string> keys;
  std::error_code error;
  // Directory errors end the walk instead of throwing: a missing folder gives no keys, and a
  // failure midway gives those found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    for (std::string_view suffix :
         {std::string_view(modelfiles::kInfoSuffix), std::string_view(modelfiles::kPendingInfoSuffix)}) {
      if (EndsWith(name, suffix) && name.size() > suffix.size()) {
        // The set holds a key once even when both its record and a pending copy exist, and it
        // provides the name order.
        keys.insert(name.substr(0, name.size() - suffix.size()));
      }
    }
  }
  return {keys.begin(), keys.end()};
}

size_t CountStoredModels(const std::string& folder) { return StoredKeys(folder).size(); }

core::Result<std::string> ReadRecordText(const std::string& folder, const std::string& key) {
  // The key may come straight from a request, so it is checked before it becomes part of a path.
  if (!modelfiles::IsSafeName(key) || key.empty()) return core::Error("no such model: " + key);
  // A pending copy is the newer record: the trainer leaves it when the
  // record file itself could not be written.
  core::Result<std::string> pending =
      core::ReadFile(modelfiles::PathIn(folder, key, modelfiles::kPendingInfoSuffix));
  if (pending.ok()) return pending;
  return core::ReadFile(modelfiles::PathIn(folder, key, modelfiles::kInfoSuffix));
}

core::Result<std::string> ReadPredictionsText(const std::string& folder, const std::string& key) {
  if (!modelfiles::IsSafeName(key) || key.empty()) return core::Error("no such model: " + key);
  return core::ReadFile(modelfiles::PathIn(folder, key, modelfiles::kPredictionsSuffix));
}

}  // namespace opsview
