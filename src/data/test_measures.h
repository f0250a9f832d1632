// Measures of a model's predictions of the test rows beside the forecast
// accuracy (data/accuracy.h), for the extended competition and its
// leaderboard.
#pragma once

#include <vector>

namespace algoutils {

// The forecast accuracy that cannot be won by failing: the mean over test
// rows of 1 - |relative error|, where a row whose relative error exceeds
// 100 % (or whose prediction is not a number) counts 0 instead of being left
// out. Rows whose actual value is 0 have no relative error and are skipped,
// as the forecast accuracy skips them. kNoAccuracy when a list is empty,
// ypred is shorter than ytrue or no row has a relative error. Prints nothing.
double StrictForecastaccuracy(const std::vector<double>& ytrue, const std::vector<double>& ypred);

struct RegressionMeasures {
  double strict = 0;         // StrictForecastaccuracy
  double counted_share = 0;  // share of the test rows the forecast accuracy counts
  double r2 = 0;             // 1 - residual / total sum of squares (NaN when the actual values are all equal)
  double rmse = 0;
  double mae = 0;
};
// Of ypred against ytrue; ypred must hold one prediction per actual value.
RegressionMeasures MeasureRegression(const std::vector<double>& ytrue, const std::vector<double>& ypred);

}  // namespace algoutils
