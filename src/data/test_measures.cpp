/*
 * Scores predictions against actual values, pairing them by index. The strict accuracy is computed
 * in its own pass; the other measures need the mean of the actual values first, then gather their
 * sums in one loop.
 */
#include "data/test_measures.h"

#include <cmath>
#include <limits>

#include "data/accuracy.h"

namespace algoutils {

double StrictForecastaccuracy(const std::vector<double>& ytrue, const std::vector<double>& ypred) {
  if (ytrue.empty() || ypred.size() < ytrue.size()) return kNoAccuracy;
  double total = 0;
  int rows = 0;
  for (size_t i = 0; i < ytrue.size(); ++i) {
    if (ytrue[i] == 0) continue;
    const double a = 1 - std::fabs((ytrue[i] - ypred[i]) / ytrue[i]);
    // Counted before the range check, so a bad prediction lowers the mean: actual values 10 and 10
    // with predictions 9 and 25 give (0.9 + 0) / 2 = 0.45.
    ++rows;
    if (a >= 0 && a <= 1) total += a;  // false for NaN as well: counts 0
  }
  return rows > 0 ? total / rows : kNoAccuracy;
}

RegressionMeasures MeasureRegression(const std::vector<double>& ytrue, const std::vector<double>& ypred) {
  RegressionMeasures m;
  m.strict = StrictForecastaccuracy(ytrue, ypred);
  const size_t n = ytrue.size();
  if (n == 0 || ypred.size() < n) {
    m.counted_share = m.r2 = m.rmse = m.mae = std::numeric_limits<double>::quiet_NaN();
    return m;
  }
  double mean = 0;
  for (double y : ytrue) mean += y;
  mean /= static_cast<double>(n);
  double residual = 0, total = 0, absolute = 0;
  size_t counted = 0;
  for (size_t i = 0; i < n; ++i) {
    const double error = ytrue[i] - ypred[i];
    residual += error * error;
    absolute += std::fabs(error);
    total += (ytrue[i] - mean) * (ytrue[i] - mean);
    if (ytrue[i] != 0) {
      const double a = 1 - std::fabs(error / ytrue[i]);
      if (a >= 0 && a <= 1) ++counted;
    }
  }
  // Divides by all n rows, including those whose actual value is 0, unlike the strict accuracy.
  m.counted_share = static_cast<double>(counted) / static_cast<double>(n);
  m.r2 = total > 0 ? 1 - residual / total : std::numeric_limits<double>::quiet_NaN();
  m.rmse = std::sqrt(residual / static_cast<double>(n));
  m.mae = absolute / static_cast<double>(n);
  return m;
}

}  // namespace algoutils
