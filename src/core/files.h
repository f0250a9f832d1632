// Whole-file reading and crash-safe replacement of files.
#pragma once

#include <string>
#include <sys/types.h>

#include "core/status.h"

namespace core {

// Reads the whole file. Errors read "open <path>: <reason>".
Result<std::string> ReadFile(const std::string& path);

// Writes bytes to a temporary file in the same folder, flushes it and renames
// it over path, so readers see the old or the new content, never a torn file.
Status WriteFileAtomic(const std::string& path, const std::string& bytes, mode_t mode = 0644);

bool FileExists(const std::string& path);

}  // namespace core
