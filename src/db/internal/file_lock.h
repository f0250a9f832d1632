// Exclusive advisory lock on the database file, shared with every thread and
// process that opens the same file through Opendb.
#pragma once

#include <string>

#include "core/status.h"

namespace tarndb::internal {

// Holds the file open (created with permissions 0600 when missing) and
// exclusively flock()ed until destruction. Each instance opens its own file
// description, so two instances conflict also within one process.
class FileLock {
 public:
  // Waits without limit (blocked in the kernel, no polling) while another holder has the lock.
  static core::Result<FileLock> Acquire(const std::string& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tarndb::internal
