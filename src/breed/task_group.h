// A group of parallel tasks: each task runs on its own thread, Wait joins them
// all and returns the first error reported (in time), or ok.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/status.h"

namespace breed {

class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  // Joins whatever is still running.
  ~TaskGroup();

  // Starts task. An exception escaping the task is turned into its error; if
  // no thread can be started the task runs on the calling thread.
  void Go(std::function<core::Status()> task);
  // Waits for every task started so far.
  core::Status Wait();

 private:
  void Record(const core::Status& status);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::optional<core::Status> first_error_;  // guarded by mutex_
};

// The number of processors this process may run on (at least 1).
unsigned ProcessorCount();

}  // namespace breed
