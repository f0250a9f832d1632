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
// its times. Where the cache's folder watch trusts a file's folder, a file
// examined since the last relevant notice is not examined again
// (folder_watch.h).
// Safe to use from several threads; kept values are immutable.
#pragma once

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
#include "modelfiles/file_version.h"
#include "modelfiles/folder_watch.h"

namespace modelfiles {

struct CacheLimits {
  size_t entries = 64;
  size_t bytes = size_t{64} << 20;  // counted as the files' sizes
  int64_t settled_ns = kSettledNs;
};

class FileCache {
 public:
  // Without a watch, every lookup examines its file.
  explicit FileCache(CacheLimits limits = {}, FolderWatch* watch = nullptr)
      : limits_(limits), watch_(watch) {}

  // The value kept under key when its file was last examined at this nonzero
  // stamp (of the watch) under this passphrase, or nothing.
  std::shared_ptr<const void> FindUnchanged(const std::string& key, uint64_t stamp,
                                            const std::string& passphrase);
  // The value kept under key for this version and passphrase, or nothing; a
  // found entry takes the stamp its file was examined at. An entry of another
  // version or passphrase is dropped.
  std::shared_ptr<const void> Find(const std::string& key, const FileVersion& version,
                                   const std::string& passphrase, uint64_t stamp = 0);
  // Keeps value (charged bytes) under key; the least recently used entries go
  // first when a limit would be passed. A value above the byte limit is not kept.
  void Keep(const std::string& key, const FileVersion& version, const std::string& passphrase,
            std::shared_ptr<const void> value, size_t bytes, uint64_t stamp = 0);
  void Clear();

  // Whether a file is at path (core::FileExists); a file found missing is
  // not looked for again while the watch shows its folder unchanged. Sets
  // *missing_at, when given, to the stamp from which on the file is known to
  // be missing while the stamp stays the same, else to 0.
  bool Exists(const std::string& path, uint64_t* missing_at = nullptr);

  // The stamp of path's folder (0 without a watch) and, after it, the file's
  // version, examined as the watch needs.
  uint64_t Stamp(const std::string& path) { return watch_ != nullptr ? watch_->Stamp(path) : 0; }
  std::optional<FileVersion> Examine(const std::string& path, uint64_t* stamp) {
    return watch_ != nullptr ? watch_->Examine(path, stamp) : VersionOf(path);
  }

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
    uint64_t stamp = 0;                    // when the file was last found this version
  };
  void DropLocked(std::unordered_map<std::string, Entry>::iterator it);

  const CacheLimits limits_;
  FolderWatch* const watch_;
  mutable std::mutex lock_;
  std::list<std::string> recency_;  // most recently used first
  std::unordered_map<std::string, Entry> entries_;
  size_t bytes_ = 0;
  std::unordered_map<std::string, uint64_t> missing_;  // path -> stamp when found missing
};

// The one cache of the process (default limits, the shared folder watch).
FileCache& SharedFileCache();

// read() of the file at path (a core::Result of T, or of what T is made
// from), answered from cache while the file is the very file read before
// under passphrase. The key holds the value's type, so one file may be kept
// decoded in several forms. Sets *kept_at, when given, to the nonzero stamp
// at which the answer is kept, that is the stamp at which the same call gives
// the same answer without looking at the file, else to 0.
template <typename T, typename Read>
core::Result<std::shared_ptr<const T>> ReadThrough(FileCache& cache, const std::string& path,
                                                   const std::string& passphrase, Read&& read,
                                                   uint64_t* kept_at = nullptr) {
  if (kept_at != nullptr) *kept_at = 0;
  // The key is built in a buffer of the thread's, so that a lookup that finds
  // its entry allocates nothing; read() may look up other files, so the key
  // is copied before it runs.
  thread_local std::string lookup_key;
  lookup_key.assign(typeid(T).name()).append(1, '\n').append(path);
  uint64_t stamp = cache.Stamp(path);
  if (auto kept = cache.FindUnchanged(lookup_key, stamp, passphrase)) {
    if (kept_at != nullptr) *kept_at = stamp;
    return std::static_pointer_cast<const T>(kept);
  }
  const std::optional<FileVersion> before = cache.Examine(path, &stamp);
  if (before) {
    if (auto kept = cache.Find(lookup_key, *before, passphrase, stamp))
      return std::static_pointer_cast<const T>(kept);
  }
  const std::string key = lookup_key;
  auto fresh = read();
  if (!fresh.ok()) return fresh.status();
  auto value = std::make_shared<const T>(std::move(fresh).value());
  // Kept only when the file did not change while it was read.
  if (before && Settled(*before, cache.limits().settled_ns) && VersionOf(path) == before) {
    cache.Keep(key, *before, passphrase, value, static_cast<size_t>(before->size) + key.size(), stamp);
  }
  return std::shared_ptr<const T>(std::move(value));
}

template <typename T, typename Read>
core::Result<std::shared_ptr<const T>> ReadThrough(const std::string& path, const std::string& passphrase,
                                                   Read&& read, uint64_t* kept_at = nullptr) {
  return ReadThrough<T>(SharedFileCache(), path, passphrase, std::forward<Read>(read), kept_at);
}

// The whole text of a file (core::ReadFile), through the shared cache.
core::Result<std::shared_ptr<const std::string>> ReadFileCached(const std::string& path,
                                                                uint64_t* kept_at = nullptr);

}  // namespace modelfiles
