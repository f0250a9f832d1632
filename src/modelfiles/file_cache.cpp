/*
 * Holds decoded file contents in memory, bounded by entry count and total bytes. ReadThrough tries
 * FindUnchanged, which compares stamps, then Find, which compares file versions, and hands a fresh
 * read to Keep. The entry map, the recency list and the byte total describe the same set, so they
 * change together under one mutex. Paths found missing are remembered in a separate map that adds
 * nothing to the byte total.
 */
#include "modelfiles/file_cache.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/files.h"

namespace modelfiles {

std::shared_ptr<const void> FileCache::FindUnchanged(const std::string& key, uint64_t stamp,
                                                     const std::string& passphrase) {
  // Zero means no watch vouches for the folder, and entries kept without one also carry zero, so
  // comparing would wrongly match them.
  if (stamp == 0) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.stamp != stamp || it->second.passphrase != passphrase)
    return nullptr;
  // Splicing relinks the node in place, so the iterator stored in the entry stays valid.
  recency_.splice(recency_.begin(), recency_, it->second.use);
  return it->second.value;
}

std::shared_ptr<const void> FileCache::Find(const std::string& key, const FileVersion& version,
                                            const std::string& passphrase, uint64_t stamp) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  if (!(it->second.version == version) || it->second.passphrase != passphrase) {
    DropLocked(it);
    return nullptr;
  }
  it->second.stamp = stamp;
  recency_.splice(recency_.begin(), recency_, it->second.use);
  return it->second.value;
}

void FileCache::Keep(const std::string& key, const FileVersion& version, const std::string& passphrase,
                     std::shared_ptr<const void> value, size_t bytes, uint64_t stamp) {
  std::lock_guard<std::mutex> guard(lock_);
  // The old entry goes before the size check, so an oversized replacement still removes it and its
  // bytes are not counted below. With a 64 MiB limit and 60 held, a 10 MiB value evicts until at
  // most 54 remain.
  if (auto it = entries_.find(key); it != entries_.end()) DropLocked(it);
  if (bytes > limits_.bytes || limits_.entries == 0) return;
  while (!recency_.empty() && (entries_.size() >= limits_.entries || bytes_ + bytes > limits_.bytes)) {
    DropLocked(entries_.find(recency_.back()));
  }
  recency_.push_front(key);
  entries_.emplace(key, Entry{version, passphrase, std::move(value), bytes, recency_.begin(), stamp});
  bytes_ += bytes;
}

// The caller holds lock_. The map entry is erased last because it owns the list position and byte
// count used before it.
void FileCache::DropLocked(std::unordered_map<std::string, Entry>::iterator it) {
  bytes_ -= it->second.bytes;
  recency_.erase(it->second.use);
  entries_.erase(it);
}

void FileCache::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
  missing_.clear();
  recency_.clear();
  bytes_ = 0;
}

bool FileCache::Exists(const std::string& path, uint64_t* missing_at) {
  if (missing_at != nullptr) *missing_at = 0;
  // Taken before the file is looked for, so a file created in between moves the folder's stamp
  // past the one recorded below.
  const uint64_t stamp = Stamp(path);
  if (stamp != 0) {
    std::lock_guard<std::mutex> guard(lock_);
    if (auto it = missing_.find(path); it != missing_.end() && it->second == stamp) {
      if (missing_at != nullptr) *missing_at = stamp;
      return false;
    }
  }
  if (core::FileExists(path)) return true;
  // Only a name with nothing behind it, not a dangling symbolic link, whose
  // target could appear without a notice in this folder.
  struct stat info {};
  if (stamp != 0 && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
    std::lock_guard<std::mutex> guard(lock_);
    if (missing_.size() >= limits_.entries) missing_.clear();
    missing_[path] = stamp;
  }
  return false;
}

size_t FileCache::entries() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

size_t FileCache::bytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bytes_;
}

FileCache& SharedFileCache() {
  static FileCache cache(CacheLimits{}, &SharedFolderWatch());
  return cache;
}

core::Result<std::shared_ptr<const std::string>> ReadFileCached(const std::string& path, uint64_t* kept_at) {
  return ReadThrough<std::string>(path, "", [&path] { return core::ReadFileAtMost(path, core::kMaxDataFileBytes); }, kept_at);
}

}  // namespace modelfiles
