/*
 * Implements the draws of one generator and the process-wide draws built on it. A process-wide
 * draw passes through WithGenerator, which uses the generator registered for the calling thread or
 * else locks the shared one. The shared generator takes its seed from ClockSeed at first use, so
 * fixed seeds must be switched on earlier to affect its starting state.
 */
#include "core/random.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>

#include "core/random_thread.h"

namespace core {

int64_t Rng::Int63n(int64_t n) {
  if (n <= 0) return 0;
  // Both bounds are inclusive, hence n - 1.
  std::uniform_int_distribution<int64_t> dist(0, n - 1);
  return dist(engine_);
}

std::vector<int> Rng::Perm(int n) {
  std::vector<int> p(static_cast<size_t>(n > 0 ? n : 0));
  std::iota(p.begin(), p.end(), 0);
  // Shuffles from the back: for n = 3, slot 2 swaps with one of 0..2, then slot 1 with one of
  // 0..1. For n <= 0 the result is empty.
  for (int i = n - 1; i > 0; --i) {
    int j = Intn(i + 1);
    std::swap(p[static_cast<size_t>(i)], p[static_cast<size_t>(j)]);
  }
  return p;
}

uint64_t NowNanos() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

namespace {
std::atomic<bool> fixed_seeds{false};
std::atomic<uint64_t> next_fixed_seed{0};
}  // namespace

uint64_t ClockSeed() {
  if (!fixed_seeds.load(std::memory_order_acquire)) return NowNanos();
  // Consecutive seeds far apart, so that generators seeded one after the
  // other do not start on neighbouring states.
  return next_fixed_seed.fetch_add(0x9E3779B97F4A7C15ULL, std::memory_order_relaxed);
}

void UseFixedClockSeeds(uint64_t first) {
  next_fixed_seed.store(first, std::memory_order_relaxed);
  // Stored last with release order, so a thread that sees the flag in ClockSeed also sees the
  // first seed.
  fixed_seeds.store(true, std::memory_order_release);
}

namespace globalrng {
namespace {
std::mutex mutex;
thread_local Rng* this_thread = nullptr;
Rng& Shared() {
  static Rng rng(ClockSeed());
  return rng;
}
// Runs draw on this thread's generator when it has one, else on the shared
// one under the lock.
template <typename Draw>
auto WithGenerator(Draw draw) {
  if (this_thread != nullptr) return draw(*this_thread);
  std::lock_guard<std::mutex> lock(mutex);
  return draw(Shared());
}
}  // namespace

// Remembers the previous generator so that nested scopes restore it in turn; rng must outlive this
// object.
ThisThreadDraws::ThisThreadDraws(Rng& rng) : previous_(this_thread) { this_thread = &rng; }
ThisThreadDraws::~ThisThreadDraws() { this_thread = previous_; }

void InOneStretch(const std::function<void()>& draws) {
  if (this_thread != nullptr) {
    draws();
    return;
  }
  std::lock_guard<std::mutex> lock(mutex);
  // Registering the shared generator makes the draws inside bypass the mutex, which is not
  // recursive and is already held. It is unregistered before the lock is released, because locals
  // are destroyed in reverse order.
  ThisThreadDraws shared(Shared());
  draws();
}

Rng Copy() {
  return WithGenerator([](Rng& rng) { return rng; });
}

void Seed(uint64_t seed) {
  WithGenerator([seed](Rng& rng) {
    rng.Seed(seed);
    return 0;
  });
}
uint64_t Uint64() {
  return WithGenerator([](Rng& rng) { return rng.Uint64(); });
}
int64_t Int63() {
  return WithGenerator([](Rng& rng) { return rng.Int63(); });
}
int64_t Int63n(int64_t n) {
  return WithGenerator([n](Rng& rng) { return rng.Int63n(n); });
}
double Float64() {
  return WithGenerator([](Rng& rng) { return rng.Float64(); });
}
double NormFloat64() {
  return WithGenerator([](Rng& rng) { return rng.NormFloat64(); });
}
std::vector<int> Perm(int n) {
  return WithGenerator([n](Rng& rng) { return rng.Perm(n); });
}
}  // namespace globalrng

}  // namespace core
