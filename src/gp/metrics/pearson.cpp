/*
 * Computes the correlation in two passes, since the deviations summed in the second need the
 * finished means of the first.
 */
#include "gp/metrics/pearson.h"

#include <cmath>

namespace symreg::metrics {

double WeightedPearson(const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>* weights) {
  auto weight = [&](size_t i) { return weights ? (*weights)[i] : 1.0; };
  double sumWeights = 0, sumX = 0, sumY = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sumWeights += weight(i);
    sumX += weight(i) * x[i];
    sumY += weight(i) * y[i];
  }
  const double meanX = sumX / sumWeights;
  const double meanY = sumY / sumWeights;
  // The common 1/sumWeights factor of covariance and variances cancels.
  double covariance = 0, varianceX = 0, varianceY = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double dx = x[i] - meanX;
    const double dy = y[i] - meanY;
    covariance += weight(i) * dx * dy;
    varianceX += weight(i) * dx * dx;
    varianceY += weight(i) * dy * dy;
  }
  // For x = {1, 2, 3} and y = {2, 4, 6} the means are 2 and 4, the covariance sum is 4 and the
  // variance sums are 2 and 8, so 4 / sqrt(16) = 1. Empty input gives NaN.
  return covariance / std::sqrt(varianceX * varianceY);
}

}  // namespace symreg::metrics
