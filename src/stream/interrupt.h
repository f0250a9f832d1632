// Interrupt handling for stream collections. While at least one subscription
// lives, the process's interrupt signal (SIGINT) no longer ends the process:
// it ends the collections that are running. Once the last subscription ends,
// the previous handling of the signal is restored.
#pragma once

#include <cstdint>

namespace streamutils {

class InterruptSubscription {
 public:
  InterruptSubscription();
  ~InterruptSubscription();
  InterruptSubscription(const InterruptSubscription&) = delete;
  InterruptSubscription& operator=(const InterruptSubscription&) = delete;

  // True once an interrupt arrived after this subscription began.
  bool Interrupted() const;

 private:
  uint64_t start_count_;
};

// Counts one interrupt, as the signal handler does.
void NotifyInterrupt();

}  // namespace streamutils
