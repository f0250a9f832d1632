// Pseudo-random generators. Rng is a plain generator owned by one thread (the
// evolutionary search gives each population its own); the process-wide
// generator below is shared by all request threads and internally locked.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace core {

class Rng {
 public:
  explicit Rng(uint64_t seed = 1) : engine_(seed) {}
  // The numbers after a seed depend on the seed alone: a normal draw kept
  // back from before is dropped.
  void Seed(uint64_t seed) {
    engine_.seed(seed);
    normal_.reset();
  }
  uint64_t Uint64() { return engine_(); }
  // Non-negative 63-bit integer.
  int64_t Int63() { return static_cast<int64_t>(engine_() >> 1); }
  // Uniform in [0, n); n must be positive.
  int64_t Int63n(int64_t n);
  int Intn(int n) { return static_cast<int>(Int63n(n)); }
  // Uniform in [0, 1).
  double Float64() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  double NormFloat64() { return normal_(engine_); }
  // A random permutation of 0 .. n-1.
  std::vector<int> Perm(int n);
  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
  std::normal_distribution<double> normal_{0.0, 1.0};
};

// Nanoseconds since the epoch.
uint64_t NowNanos();

// The seed of a generator that the system seeds from the clock: the clock's
// nanoseconds, or, once UseFixedClockSeeds was called, the next value of a
// fixed sequence (so that a test run never depends on the clock).
uint64_t ClockSeed();
void UseFixedClockSeeds(uint64_t first);

namespace globalrng {
void Seed(uint64_t seed);
uint64_t Uint64();
int64_t Int63();
int64_t Int63n(int64_t n);
double Float64();
double NormFloat64();
std::vector<int> Perm(int n);
}  // namespace globalrng

}  // namespace core
