// Whole-file reading and crash-safe replacement of files.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/status.h"

namespace core {

// Bounds by kind of file a request names.
inline constexpr size_t kMaxSettingsFileBytes = size_t{1} << 20;  // settings files, certificates, keys
inline constexpr size_t kMaxDataFileBytes = size_t{1} << 30;      // training data, documents, model files

// Reads the whole file, for the files a request names (also through a folder
// it names) and those of the service. A FIFO, a device or a socket is refused
// before it is opened for reading ("open <path>: not a regular file"), so a
// read never waits for a writer or runs without end, and a file holding more
// than max_bytes is refused ("read <path>: more than <max_bytes> bytes")
// without keeping more than that in memory; files whose size the system does
// not know (those of /proc) are bounded the same way while they are read.
// Other errors read "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadFileAtMost(const std::string& path, size_t max_bytes);

// Reads the file as ReadFileAtMost does, with the same refusals and texts, but
// hands it over block by block (at most 64 KiB each, in file order) instead of
// keeping it whole; the first error block answers stops the read and is
// answered. The last call has an empty block: the end of the file.
Status ReadFileBlocks(const std::string& path, size_t max_bytes,
                      const std::function<Status(std::string_view block)>& block);

// ReadFileAtMost(path, kMaxDataFileBytes).
Result<std::string> ReadFile(const std::string& path);

// Writes bytes to a temporary file in the same folder, flushes it and renames
// it over path, so readers see the old or the new content, never a torn file.
Status WriteFileAtomic(const std::string& path, const std::string& bytes, mode_t mode = 0644);

bool FileExists(const std::string& path);

}  // namespace core
