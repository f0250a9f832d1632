#include "db/internal/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/syserror.h"

namespace tarndb::internal {

core::Result<FileLock> FileLock::Acquire(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return core::Error(core::OsErrorText("open " + path, errno));
  FileLock lock(fd);
  // Blocks until the holder lets go; each instance has its own open file
  // description, so the wait serialises threads of this process as well as
  // other processes.
  for (;;) {
    if (::flock(fd, LOCK_EX) == 0) return lock;
    if (errno == EINTR) continue;
    return core::Error(core::OsErrorText("lock " + path, errno));
  }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock::~FileLock() {
  // Closing the only descriptor of this open file description releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarndb::internal
