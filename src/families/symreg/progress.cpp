/*
 * Keeps one process-wide progress record. Each function takes the same mutex, so a reader gets
 * done and total from the same moment.
 */
#include "families/symreg/progress.h"

#include <mutex>

namespace symreg {
namespace {

std::mutex progress_mutex;
Progress progress;  // guarded by progress_mutex

}  // namespace

void ResetProgress(int total) {
  std::lock_guard<std::mutex> lock(progress_mutex);
  progress = Progress{0, total};
}

int AdvanceProgress() {
  std::lock_guard<std::mutex> lock(progress_mutex);
  return ++progress.done;
}

Progress CurrentProgress() {
  std::lock_guard<std::mutex> lock(progress_mutex);
  return progress;
}

}  // namespace symreg
