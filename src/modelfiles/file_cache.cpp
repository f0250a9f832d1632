#include "modelfiles/file_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "core/files.h"

namespace modelfiles {
namespace {

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

std::optional<FileVersion> VersionOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileVersion{info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

bool Settled(const FileVersion& version, int64_t settled_ns) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The change time moves with every write, also one that sets the
  // modification time back (as copies keeping times do).
  const int64_t last = std::max(version.modified_ns, version.changed_ns);
  return Nanoseconds(now) - last >= settled_ns;
}

std::shared_ptr<const void> FileCache::Find(const std::string& key, const FileVersion& version,
                                            const std::string& passphrase) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  if (!(it->second.version == version) || it->second.passphrase != passphrase) {
    DropLocked(it);
    return nullptr;
  }
  recency_.splice(recency_.begin(), recency_, it->second.use);
  return it->second.value;
}

void FileCache::Keep(const std::string& key, const FileVersion& version, const std::string& passphrase,
                     std::shared_ptr<const void> value, size_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  if (auto it = entries_.find(key); it != entries_.end()) DropLocked(it);
  if (bytes > limits_.bytes || limits_.entries == 0) return;
  while (!recency_.empty() && (entries_.size() >= limits_.entries || bytes_ + bytes > limits_.bytes)) {
    DropLocked(entries_.find(recency_.back()));
  }
  recency_.push_front(key);
  entries_.emplace(key, Entry{version, passphrase, std::move(value), bytes, recency_.begin()});
  bytes_ += bytes;
}

void FileCache::DropLocked(std::unordered_map<std::string, Entry>::iterator it) {
  bytes_ -= it->second.bytes;
  recency_.erase(it->second.use);
  entries_.erase(it);
}

void FileCache::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
  recency_.clear();
  bytes_ = 0;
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
  static FileCache cache;
  return cache;
}

core::Result<std::shared_ptr<const std::string>> ReadFileCached(const std::string& path) {
  return ReadThrough<std::string>(path, "", [&path] { return core::ReadFile(path); });
}

}  // namespace modelfiles
