// What identifies one version of one file, and whether it has stood long
// enough unchanged for what was read from it to be kept.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace modelfiles {

struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  bool operator==(const FileVersion& other) const = default;
};

// The version of the file at path now; nothing when it cannot be examined.
std::optional<FileVersion> VersionOf(const std::string& path);
// The version an examination of a file gave.
FileVersion VersionFrom(const struct stat& info);

// How long a file must have stood unchanged before what was read from it is
// kept: one second, more than any file system's time tick this service runs
// on (and exactly the tick of file systems with whole-second times).
inline constexpr int64_t kSettledNs = 1000000000;

// Whether a file of this version has stood unchanged for settled_ns.
bool Settled(const FileVersion& version, int64_t settled_ns);

}  // namespace modelfiles
