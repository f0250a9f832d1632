/*
 * Measures how far predictions lie from their ideals and supplies the matching error term for one
 * output neuron. LossF sums over rows and averages, while LossDf works on a single value and takes
 * the activation's derivative from its caller. Both send unknown loss types to the mean squared
 * branch.
 */
#include "nn/cortex/loss.h"

#include <algorithm>
#include <cmath>

namespace cortex {

std::string String(LossType loss) {
  switch (loss) {
    case LossCrossEntropy:
      return "CE";
    case LossBinaryCrossEntropy:
      return "BinCE";
    case LossMeanSquared:
      return "MSE";
    default:
      return "N/A";
  }
}

double LossF(LossType loss, const std::vector<std::vector<double>>& estimates,
             const std::vector<std::vector<double>>& ideals) {
  // Mismatched rows are a caller's fault; reading only the common part keeps
  // every index in range.
  const size_t n = std::min(estimates.size(), ideals.size());
  // Besides avoiding a division by zero, this lets the last branch read estimates[0].
  if (n == 0) return 0;
  auto width = [&](size_t i) { return std::min(estimates[i].size(), ideals[i].size()); };
  double sum = 0;
  switch (loss) {
    case LossCrossEntropy:
      for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < width(i); ++k) sum -= std::log(estimates[i][k]) * ideals[i][k];
      // The average is per row, not per value: one row with estimate 0.5 for ideal 1 and zero
      // ideals elsewhere gives about 0.693.
      return sum / static_cast<double>(n);
    case LossBinaryCrossEntropy:
      for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < width(i); ++k) {
          const double e = estimates[i][k], t = ideals[i][k];
          // The small addend keeps both logarithms finite when e is exactly 0 or 1; a fully wrong
          // estimate then costs about 36.8.
          sum -= std::log(e + 1e-16) * t + std::log(1 - e + 1e-16) * (1 - t);
        }
      return sum / static_cast<double>(n);
    default:
      for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < width(i); ++k) {
          const double d = estimates[i][k] - ideals[i][k];
          sum += d * d;
        }
      // An empty first row would make the divisor below zero.
      if (estimates[0].empty()) return 0;
      // The mean is over values, with the first row's width standing for all rows: two rows of two
      // divide by 4.
      return sum / static_cast<double>(n * estimates[0].size());
  }
}

double LossDf(LossType loss, double estimate, double ideal, double activation_derivative) {
  switch (loss) {
    case LossCrossEntropy:
    case LossBinaryCrossEntropy:
      // For cross-entropy behind a sigmoid or softmax the activation's derivative cancels out, so
      // it is not applied. Estimate 0.8 against ideal 1 gives −0.2 here, but −0.2 · 0.16 = −0.032
      // in the other branch with a sigmoid.
      return estimate - ideal;
    default:
      return (estimate - ideal) * activation_derivative;
  }
}

}  // namespace cortex
