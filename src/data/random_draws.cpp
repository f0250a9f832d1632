/*
 * Draws random floats and integers between given bounds from clock seeds. The float functions
 * reseed the shared globalrng, so a call also changes what other users of that generator draw
 * next; the integer functions leave it untouched.
 */
#include "data/random_draws.h"

#include <cmath>

#include "core/random.h"

namespace algoutils {
namespace {

double Uniform(double min, double max) {
  const double value = min + core::globalrng::Float64() * (max - min);
  // Rounding can land on max itself; the interval is open at the top.
  if (value >= max && max > min) return std::nextafter(max, min);
  return value;
}

}  // namespace

std::vector<double> RandFloats(double min, double max, int n) {
  core::globalrng::Seed(core::ClockSeed());
  std::vector<double> values;
  if (n <= 0) return values;
  values.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) values.push_back(Uniform(min, max));
  return values;
}

double RandFloatsSingle(double min, double max) {
  core::globalrng::Seed(core::ClockSeed());
  return Uniform(min, max);
}

std::vector<int> RandInts(int min, int max) {
  if (max < min) return {};
  core::Rng rng(core::ClockSeed());
  const long long count = static_cast<long long>(max) - min + 1;
  std::vector<int> values = rng.Perm(static_cast<int>(count));
  // Shifts the shuffled 0 .. count-1 up to the range: with min 3 and max 5, the order 2, 0, 1
  // becomes 5, 3, 4.
  for (int& v : values) v = static_cast<int>(v + static_cast<long long>(min));
  return values;
}

int RandIntsSingle(int min, int max) {
  if (max < min) return min;
  core::Rng rng(core::ClockSeed());
  // Widened before subtracting, as the span can exceed int: -2000000000 to 2000000000 holds
  // 4000000001 values.
  const long long count = static_cast<long long>(max) - min + 1;
  return static_cast<int>(min + rng.Int63n(count));
}

}  // namespace algoutils
