#include "core/random.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>

namespace core {

int64_t Rng::Int63n(int64_t n) {
  if (n <= 0) return 0;
  std::uniform_int_distribution<int64_t> dist(0, n - 1);
  return dist(engine_);
}

std::vector<int> Rng::Perm(int n) {
  std::vector<int> p(static_cast<size_t>(n > 0 ? n : 0));
  std::iota(p.begin(), p.end(), 0);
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
  fixed_seeds.store(true, std::memory_order_release);
}

namespace globalrng {
namespace {
std::mutex mutex;
Rng& Shared() {
  static Rng rng(ClockSeed());
  return rng;
}
}  // namespace

void Seed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(mutex);
  Shared().Seed(seed);
}
uint64_t Uint64() {
  std::lock_guard<std::mutex> lock(mutex);
  return Shared().Uint64();
}
int64_t Int63() {
  std::lock_guard<std::mutex> lock(mutex);
  return Shared().Int63();
}
int64_t Int63n(int64_t n) {
  std::lock_guard<std::mutex> lock(mutex);
  return Shared().Int63n(n);
}
double Float64() {
  std::lock_guard<std::mutex> lock(mutex);
  return Shared().Float64();
}
double NormFloat64() {
  std::lock_guard<std::mutex> lock(mutex);
  return Shared().NormFloat64();
}
std::vector<int> Perm(int n) {
  std::lock_guard<std::mutex> lock(mutex);
  return Shared().Perm(n);
}
}  // namespace globalrng

}  // namespace core
