// Every file under a folder with its content (and every folder, with an empty
// content marker), so that a test can check that an operation left a folder
// exactly as it was: nothing added, removed or changed.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    entries[name] = entry.is_directory() ? "<folder>" : "file: " + ReadText(entry.path().string());
  }
  return entries;
}

}  // namespace testsupport
