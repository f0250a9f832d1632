// Files read for prediction, kept decoded in memory. Decrypting and parsing a
// model file, or reading a record or statistics file, costs far more than
// predicting one row, and the same few models serve request after request.
//
// An entry is used only while its file is the very file that was read: the
// same device, inode, size, modification and change times (to the
// nanosecond), and the same passphrase. Training replaces a file by renaming a
// new one over it, which gives a new inode; any other write changes the
// times. Only reads that succeeded are kept (errors are read, and reported,
// every time), and only from files whose last change (modification or change
// time) lies at least a settling time back: file times move in clock ticks,
// so a file rewritten in place within the tick of its last change could keep
// its times.
// Safe to use from several threads; kept values are immutable.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "core/status.h"

namespace modelfiles {

// What identifies one version of one file.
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

// How long a file must have stood unchanged before what was read from it is
// kept: one second, more than any file system's time tick this service runs
// on (and exactly the tick of file systems with whole-second times).
inline constexpr int64_t kSettledNs = 1000000000;

// Whether a file of this version has stood unchanged for settled_ns.
bool Settled(const FileVersion& version, int64_t settled_ns);

struct CacheLimits {
  size_t entries = 64;
  size_t bytes = size_t{64} << 20;  // counted as the files' sizes
  int64_t settled_ns = kSettledNs;
};

class FileCache {
 public:
  explicit FileCache(CacheLimits limits = {}) : limits_(limits) {}

  // The value kept under key for this version and passphrase, or nothing. An
  // entry of another version or passphrase is dropped.
  std::shared_ptr<const void> Find(const std::string& key, const FileVersion& version,
                                   const std::string& passphrase);
  // Keeps value (charged bytes) under key; the least recently used entries go
  // first when a limit would be passed. A value above the byte limit is not kept.
  void Keep(const std::string& key, const FileVersion& version, const std::string& passphrase,
            std::shared_ptr<const void> value, size_t bytes);
  void Clear();

  size_t entries() const;
  size_t bytes() const;
  const CacheLimits& limits() const { return limits_; }

 private:
  struct Entry {
    FileVersion version;
    std::string passphrase;
    std::shared_ptr<const void> value;
    size_t bytes = 0;
    std::list<std::string>::iterator use;  // position in recency_
  };
  void DropLocked(std::unordered_map<std::string, Entry>::iterator it);

  const CacheLimits limits_;
  mutable std::mutex lock_;
  std::list<std::string> recency_;  // most recently used first
  std::unordered_map<std::string, Entry> entries_;
  size_t bytes_ = 0;
};

// The one cache of the process (default limits).
FileCache& SharedFileCache();

// read() of the file at path (a core::Result of T, or of what T is made
// from), answered from cache while the file is the very file read before
// under passphrase. The key holds the value's type, so one file may be kept
// decoded in several forms.
template <typename T, typename Read>
core::Result<std::shared_ptr<const T>> ReadThrough(FileCache& cache, const std::string& path,
                                                   const std::string& passphrase, Read&& read) {
  const std::string key = std::string(typeid(T).name()) + '\n' + path;
  const std::optional<FileVersion> before = VersionOf(path);
  if (before) {
    if (auto kept = cache.Find(key, *before, passphrase)) return std::static_pointer_cast<const T>(kept);
  }
  auto fresh = read();
  if (!fresh.ok()) return fresh.status();
  auto value = std::make_shared<const T>(std::move(fresh).value());
  // Kept only when the file did not change while it was read.
  if (before && Settled(*before, cache.limits().settled_ns) && VersionOf(path) == before) {
    cache.Keep(key, *before, passphrase, value, static_cast<size_t>(before->size) + key.size());
  }
  return std::shared_ptr<const T>(std::move(value));
}

template <typename T, typename Read>
core::Result<std::shared_ptr<const T>> ReadThrough(const std::string& path, const std::string& passphrase,
                                                   Read&& read) {
  return ReadThrough<T>(SharedFileCache(), path, passphrase, std::forward<Read>(read));
}

// The whole text of a file (core::ReadFile), through the shared cache.
core::Result<std::shared_ptr<const std::string>> ReadFileCached(const std::string& path);

}  // namespace modelfiles
