#include "families/symreg/model_cache.h"

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace symreg {
namespace {

constexpr int64_t kSettledNs = 1000000000;  // one second

// What identifies one version of one file.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  bool operator==(const FileVersion& other) const {
    return std::tie(device, inode, size, modified_ns, changed_ns) ==
           std::tie(other.device, other.inode, other.size, other.modified_ns, other.changed_ns);
  }
};

bool VersionOf(const std::string& path, FileVersion* version) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  *version = {info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
  return true;
}

struct Entry {
  FileVersion version;
  std::string passphrase;
  serialModel model;
  std::list<std::string>::iterator use;  // position in the recency list
};

class ModelCache {
 public:
  bool Find(const std::string& path, const FileVersion& version, const std::string& passphrase, serialModel* out) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = entries_.find(path);
    if (it == entries_.end()) return false;
    if (!(it->second.version == version) || it->second.passphrase != passphrase) {
      recency_.erase(it->second.use);
      entries_.erase(it);
      return false;
    }
    recency_.splice(recency_.begin(), recency_, it->second.use);
    *out = it->second.model;
    return true;
  }

  void Keep(const std::string& path, const FileVersion& version, const std::string& passphrase,
            const serialModel& model) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = entries_.find(path);
    if (it != entries_.end()) {
      recency_.erase(it->second.use);
      entries_.erase(it);
    }
    while (entries_.size() >= kModelCacheSize && !recency_.empty()) {
      entries_.erase(recency_.back());
      recency_.pop_back();
    }
    recency_.push_front(path);
    entries_.emplace(path, Entry{version, passphrase, model, recency_.begin()});
  }

 private:
  std::mutex lock_;
  std::list<std::string> recency_;  // most recently used first
  std::unordered_map<std::string, Entry> entries_;
};

ModelCache& Cache() {
  static ModelCache cache;
  return cache;
}

}  // namespace

core::Result<serialModel> readModelCached(const std::string& path, const std::string& passphrase) {
  FileVersion before;
  if (!VersionOf(path, &before)) return readModel(path, passphrase);  // reports the missing file
  serialModel cached;
  if (Cache().Find(path, before, passphrase, &cached)) return cached;

  core::Result<serialModel> read = readModel(path, passphrase);
  // Kept only when the file did not change while it was read, and its content
  // was last written a while ago: file times move in clock ticks of a few
  // milliseconds, so a file rewritten in place within the tick of its last
  // write could keep its times. A write after this read falls in a later tick
  // than one a second old and shows as a new modification time.
  FileVersion after;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t now_ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  const bool settled = now_ns - before.modified_ns >= kSettledNs;
  if (read.ok() && read->Model && settled && VersionOf(path, &after) && after == before) {
    Cache().Keep(path, before, passphrase, *read);
  }
  return read;
}

}  // namespace symreg
