// A group of parallel tasks on the process's worker pool: Go adds a task, Wait
// runs every task added so far side by side, waits for all and returns the
// first error reported (in time), or ok.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/status.h"

namespace breed {

class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  // Runs whatever has not run yet.
  ~TaskGroup();

  // Adds task. An exception escaping the task is turned into its error.
  void Go(std::function<core::Status()> task);
  // Runs the tasks added since the last Wait and waits for them.
  core::Status Wait();

 private:
  void Record(const core::Status& status);

  std::vector<std::function<core::Status()>> tasks_;
  std::mutex mutex_;
  std::optional<core::Status> first_error_;  // guarded by mutex_
};

// The number of threads of the worker pool (at least 1).
unsigned ProcessorCount();

}  // namespace breed
