/*
 * Walks the samples once and marks those far from a moving window of filtered values. Each step
 * tests a sample against the mean and deviation stored one step earlier, then stores a filtered
 * value and the figures for the next step. A marked sample enters the window damped by influence,
 * so one peak does not widen the limits in full.
 */
#include "anomaly/zscore.h"

#include <fmt/printf.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/console.h"

namespace zscore {
namespace {

// |value| truncated towards zero, held at the int64 range (NaN counts 0).
int64_t TruncatedMagnitude(double value) {
  const double magnitude = std::fabs(value);
  // The bound lies just under 2^63, as converting a larger double to int64_t is undefined. The
  // negated comparison also brings NaN here.
  if (!(magnitude < 9.2e18)) return std::isnan(magnitude) ? 0 : std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(magnitude);
}

// The mean used by the signal test: magnitudes truncated to integers, summed,
// and divided by the count with integer division.
double IntegerMean(const std::vector<double>& values, size_t begin, size_t end) {
  // Two magnitudes at the int64 maximum would overflow a 64-bit sum. The range must not be empty,
  // as its length divides: 2.9, -3.5 and 4.2 give 9 / 3 = 3.
  __int128 sum = 0;
  for (size_t i = begin; i < end; ++i) sum += TruncatedMagnitude(values[i]);
  return static_cast<double>(static_cast<int64_t>(sum / static_cast<__int128>(end - begin)));
}

double StdOf(const std::vector<double>& values, size_t begin, size_t end) {
  const double count = static_cast<double>(end - begin);
  double mean = 0;
  for (size_t i = begin; i < end; ++i) mean += values[i];
  mean /= count;
  double squares = 0;
  for (size_t i = begin; i < end; ++i) squares += (values[i] - mean) * (values[i] - mean);
  return std::sqrt(squares / count);
}

}  // namespace

double Std(const std::vector<double>& values) {
  if (values.empty()) return 0;
  return StdOf(values, 0, values.size());
}

std::vector<int> ZScore(const std::vector<double>& samples, int lag, double threshold, double influence) {
  console::Info("ZScore " + fmt::sprintf("Using LAG=%d, Threshold=%.2f, Influence=%.2f", lag, threshold, influence));
  const size_t n = samples.size();
  std::vector<int> signals(n, 0);
  if (lag < 1 || n <= static_cast<size_t>(lag)) return signals;
  const size_t l = static_cast<size_t>(lag);

  std::vector<double> filtered(n, 0), mean(n, 0), deviation(n, 0);
  for (size_t i = 0; i < l; ++i) filtered[i] = samples[i];
  mean[l] = IntegerMean(samples, 0, l);
  deviation[l] = StdOf(samples, 0, l);

  for (size_t i = l + 1; i < n; ++i) {
    if (std::fabs(samples[i] - mean[i - 1]) > threshold * deviation[i - 1]) {
      signals[i] = samples[i] > mean[i - 1] ? 1 : -1;
      // Influence 1 keeps the sample as it is; influence 0 repeats the previous filtered value.
      filtered[i] = influence * samples[i] + (1 - influence) * filtered[i - 1];
    } else {
      filtered[i] = samples[i];
    }
    // The window is the lag filtered values before i, without i itself.
    mean[i] = IntegerMean(filtered, i - l, i);
    deviation[i] = StdOf(filtered, i - l, i);
  }
  return signals;
}

}  // namespace zscore
