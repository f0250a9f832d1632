#include "db/internal/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <functional>
#include <utility>

#include "core/syserror.h"

namespace tarndb::internal {
namespace {

// The mutex of a database path: one of a fixed set, picked by the path's
// hash, since a request may name the folder of a stream's database. Two paths
// that share one only wait for each other; no call holds two.
FairMutex& PathMutex(const std::string& path) {
  static std::array<FairMutex, 64> mutexes;
  return mutexes[std::hash<std::string>{}(path) % mutexes.size()];
}

}  // namespace

void FairMutex::lock() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!held_) {
    held_ = true;
    return;
  }
  Waiter me;
  waiting_.push_back(&me);
  me.handed_over.wait(lock, [&] { return me.owner; });
}

void FairMutex::unlock() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_.empty()) {
    held_ = false;
    return;
  }
  // Handed over while held: nobody can come in between.
  Waiter* next = waiting_.front();
  waiting_.pop_front();
  next->owner = true;
  next->handed_over.notify_one();
}

core::Result<FileLock> FileLock::Acquire(const std::string& path) {
  std::unique_lock<FairMutex> in_process(PathMutex(path));
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return core::Error(core::OsErrorText("open " + path, errno));
  FileLock lock(std::move(in_process), fd);
  // Blocks in the kernel until the holder (another process, or this one
  // through another name of the file) lets go: no polling, no time limit.
  for (;;) {
    if (::flock(fd, LOCK_EX) == 0) return lock;
    if (errno == EINTR) continue;
    return core::Error(core::OsErrorText("lock " + path, errno));
  }
}

FileLock::FileLock(FileLock&& other) noexcept : in_process_(std::move(other.in_process_)), fd_(other.fd_) {
  other.fd_ = -1;
}

FileLock::~FileLock() {
  // Closing the only descriptor of this open file description releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarndb::internal
