/*
 * Counts interrupts in one process-wide atomic; each subscription remembers the count at its start
 * and reports an interrupt once the two differ, so one SIGINT reaches all live subscriptions.
 */
#include "stream/interrupt.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace streamutils {
namespace {

std::atomic<uint64_t> interrupt_count{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the signal handler needs a lock-free counter");

std::mutex subscription_mutex;
int subscriptions = 0;
struct sigaction previous_action;

void OnInterrupt(int) { interrupt_count.fetch_add(1); }

}  // namespace

InterruptSubscription::InterruptSubscription() {
  std::lock_guard<std::mutex> lock(subscription_mutex);
  // Read before the handler goes in, so a signal that lands right after installation already
  // counts.
  start_count_ = interrupt_count.load();
  // Nested subscriptions must not save our own handler as the previous one.
  if (subscriptions++ == 0) {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_action);
  }
}

InterruptSubscription::~InterruptSubscription() {
  std::lock_guard<std::mutex> lock(subscription_mutex);
  if (--subscriptions == 0) sigaction(SIGINT, &previous_action, nullptr);
}

bool InterruptSubscription::Interrupted() const { return interrupt_count.load() != start_count_; }

void NotifyInterrupt() { interrupt_count.fetch_add(1); }

}  // namespace streamutils
