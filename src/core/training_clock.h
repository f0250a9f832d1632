// When the training that a request thread works for began, so that the model
// families can say in their progress lines how long the training has run.
#pragma once

#include <chrono>

namespace core {

// Marks now as the start of this thread's training while it lives.
class TrainingClock {
 public:
  TrainingClock();
  ~TrainingClock();
  TrainingClock(const TrainingClock&) = delete;
  TrainingClock& operator=(const TrainingClock&) = delete;

 private:
  bool had_previous_;
  std::chrono::steady_clock::time_point previous_;
};

// The start of this thread's training, or now when no TrainingClock lives on it.
std::chrono::steady_clock::time_point TrainingStart();

}  // namespace core
