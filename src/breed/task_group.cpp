/*
 * Queues tasks in Go and starts none of them until Wait, which runs them through the worker pool
 * and reports the first recorded error.
 */
#include "breed/task_group.h"

#include <exception>
#include <string>

#include "core/worker_pool.h"

namespace breed {

namespace {
core::Status RunGuarded(const std::function<core::Status()>& task) {
  try {
    return task();
  } catch (const std::exception& e) {
    return core::Error(std::string("task failed: ") + e.what());
  } catch (...) {
    return core::Error("task failed");
  }
}
}  // namespace

// Tasks still queued at destruction are run here, and their error is dropped.
TaskGroup::~TaskGroup() { Wait().IgnoreError(); }

void TaskGroup::Record(const core::Status& status) {
  if (status.ok()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // First means first to be recorded, not lowest in the queue.
  if (!first_error_) first_error_ = status;
}

void TaskGroup::Go(std::function<core::Status()> task) { tasks_.push_back(std::move(task)); }

core::Status TaskGroup::Wait() {
  std::vector<std::function<core::Status()>> tasks;
  // Emptying the queue keeps a second Wait from repeating tasks, though it still returns an
  // earlier error.
  tasks.swap(tasks_);
  core::workers::ParallelFor(tasks.size(), {}, [&](size_t i) { Record(RunGuarded(tasks[i])); }, {})
      .IgnoreError();  // every task is guarded: nothing escapes
  std::lock_guard<std::mutex> lock(mutex_);
  return first_error_ ? *first_error_ : core::Status::Ok();
}

unsigned ProcessorCount() { return core::workers::ThreadCount(); }

}  // namespace breed
