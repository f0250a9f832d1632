/*
 * Keeps a start time per thread; each clock saves the earlier one and puts it back when destroyed,
 * so nested clocks must end in reverse order.
 */
#include "core/training_clock.h"

namespace core {
namespace {
thread_local bool started = false;
thread_local std::chrono::steady_clock::time_point start;
}  // namespace

TrainingClock::TrainingClock() : had_previous_(started), previous_(start) {
  started = true;
  start = std::chrono::steady_clock::now();
}

TrainingClock::~TrainingClock() {
  started = had_previous_;
  start = previous_;
}

std::chrono::steady_clock::time_point TrainingStart() {
  return started ? start : std::chrono::steady_clock::now();
}

}  // namespace core
