#include "modelfiles/file_version.h"

#include <algorithm>
#include <ctime>

namespace modelfiles {
namespace {

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

FileVersion VersionFrom(const struct stat& info) {
  return FileVersion{info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim),
                     Nanoseconds(info.st_ctim)};
}

std::optional<FileVersion> VersionOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return VersionFrom(info);
}

bool Settled(const FileVersion& version, int64_t settled_ns) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The change time moves with every write, also one that sets the
  // modification time back (as copies keeping times do).
  const int64_t last = std::max(version.modified_ns, version.changed_ns);
  return Nanoseconds(now) - last >= settled_ns;
}

}  // namespace modelfiles
