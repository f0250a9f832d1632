// Exclusive advisory lock on the database file, shared with every thread and
// process that opens the same file through Opendb.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "core/status.h"

namespace tarndb::internal {

// A mutex that is handed to its waiters in the order they came, waking only
// the next: database calls of many connections at once then each wait for
// the calls queued before them, not for as long as others keep coming.
class FairMutex {
 public:
  void lock();
  void unlock();

 private:
  struct Waiter {
    std::condition_variable handed_over;
    bool owner = false;
  };
  std::mutex mutex_;
  bool held_ = false;
  std::deque<Waiter*> waiting_;
};

// Holds the file open (created with permissions 0600 when missing) and
// exclusively flock()ed until destruction. Threads of this process first
// queue on a mutex of the path (tarndb.cpp never holds two), so that only one of them at a time waits in
// the kernel and a release wakes one waiter, not all; each instance still
// opens its own file description, so two instances conflict also within one
// process (the same file under two names).
class FileLock {
 public:
  // Waits without limit (blocked in the kernel, no polling) while another holder has the lock.
  static core::Result<FileLock> Acquire(const std::string& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  FileLock(std::unique_lock<FairMutex> in_process, int fd) : in_process_(std::move(in_process)), fd_(fd) {}
  std::unique_lock<FairMutex> in_process_;  // released after the file lock
  int fd_ = -1;
};

}  // namespace tarndb::internal
