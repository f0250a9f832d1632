#include "breed/task_group.h"

#include <sched.h>

#include <exception>
#include <string>
#include <system_error>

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

TaskGroup::~TaskGroup() { Wait().IgnoreError(); }

void TaskGroup::Record(const core::Status& status) {
  if (status.ok()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!first_error_) first_error_ = status;
}

void TaskGroup::Go(std::function<core::Status()> task) {
  try {
    threads_.emplace_back([this, task] { Record(RunGuarded(task)); });
  } catch (const std::system_error&) {
    Record(RunGuarded(task));
  }
}

core::Status TaskGroup::Wait() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  return first_error_ ? *first_error_ : core::Status::Ok();
}

unsigned ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

}  // namespace breed
