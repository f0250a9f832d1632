/*
 * Keeps one process-wide folder and tests paths against it after resolving both. SetDataRoot
 * replaces the whole record without a lock, so it must run before other threads call
 * CheckInsideDataRoot, which only reads it.
 */
#include "core/data_root.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace core {
namespace {

namespace fs = std::filesystem;

struct DataRoot {
  bool set = false;
  bool resolved = false;
  std::string setting;  // as written in tarn.env
  fs::path folder;      // resolved
};

DataRoot& Root() {
  static DataRoot root;
  return root;
}

// Absolute, with "." and ".." and symbolic links of the existing part
// resolved, and the rest taken lexically.
fs::path Resolved(const std::string& path, std::error_code& error) {
  return fs::weakly_canonical(fs::absolute(path, error), error);
}

bool Inside(const fs::path& path, const fs::path& folder) {
  // Comparing whole path elements keeps "/data" from matching "/database", which a plain text
  // prefix would accept.
  const auto folder_end = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first;
  // A trailing separator of the folder leaves an empty last element.
  return folder_end == folder.end() || (std::next(folder_end) == folder.end() && folder_end->empty());
}

}  // namespace

Status SetDataRoot(const std::string& setting) {
  DataRoot& root = Root();
  root = DataRoot{};
  if (setting.empty()) return Status::Ok();
  // Marked as set before the folder is resolved, so a failure below leaves set true and resolved
  // false, and CheckInsideDataRoot then refuses each path.
  root.set = true;
  root.setting = setting;
  std::error_code error;
  fs::path folder = fs::canonical(setting, error);
  if (error || !fs::is_directory(folder, error) || error) {
    return Error("TARNDATAROOT " + setting + " is not a folder" + (error ? ": " + error.message() : "") +
                 "; every path a request names is refused");
  }
  root.folder = std::move(folder);
  root.resolved = true;
  return Status::Ok();
}

bool DataRootSet() { return Root().set; }

Status CheckInsideDataRoot(const std::string& name, const std::string& path) {
  const DataRoot& root = Root();
  if (!root.set) return Status::Ok();
  std::error_code error;
  const fs::path resolved = Resolved(path, error);
  // An error while resolving path counts as outside, so a path that cannot be judged is refused.
  if (root.resolved && !error && Inside(resolved, root.folder)) return Status::Ok();
  return Error(name + " " + path + " is outside TARNDATAROOT " + root.setting);
}

}  // namespace core
