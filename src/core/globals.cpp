/*
 * Holds the settings record, built on the first call and handed out by reference, and the busy
 * flag, an independent atomic.
 */
#include "core/globals.h"

#include "core/busy_reset.h"

namespace core::globals {
namespace {
std::atomic<int> busy{0};
}

ProcessSettings& Settings() {
  static ProcessSettings settings;
  return settings;
}

void MarkBusy() { busy.store(1, std::memory_order_relaxed); }
bool IsBusy() { return busy.load(std::memory_order_relaxed) == 1; }
void ClearBusyForTest() { busy.store(0, std::memory_order_relaxed); }

}  // namespace core::globals
