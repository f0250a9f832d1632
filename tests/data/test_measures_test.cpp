#include "data/test_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "data/accuracy.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A row beyond 100 % relative error counts 0 where the forecast accuracy
// leaves it out; rows with the actual value 0 are skipped by both.
TEST(StrictForecastaccuracy, ARowThatFailsCountsZeroInsteadOfBeingLeftOut) {
  struct Case {
    const char* what;
    std::vector<double> ytrue, ypred;
    double strict;
  };
  const Case cases[] = {
      {"all within", {10, 20}, {9, 22}, (0.9 + 0.9) / 2},
      {"one beyond 100 %", {10, 20, 10}, {10, 20, 35}, (1 + 1 + 0) / 3.0},
      {"exactly 100 %", {10}, {20}, 0},
      {"a prediction that is not a number", {10, 10}, {10, kNaN}, 0.5},
      {"an actual 0 is skipped", {0, 10}, {5, 9}, 0.9},
      {"only actual zeros", {0, 0}, {1, 1}, algoutils::kNoAccuracy},
      {"no rows", {}, {}, algoutils::kNoAccuracy},
      {"too few predictions", {1, 2}, {1}, algoutils::kNoAccuracy},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(algoutils::StrictForecastaccuracy(c.ytrue, c.ypred), c.strict) << c.what;
  }
  // The same failing row lifts the forecast accuracy instead.
  EXPECT_DOUBLE_EQ(algoutils::Forecastaccuracy({10, 20, 10}, {10, 20, 35}, 0.8), 1);
}

TEST(MeasureRegression, FitMeasuresAndTheShareTheForecastAccuracyCounts) {
  const algoutils::RegressionMeasures m = algoutils::MeasureRegression({1, 2, 3, 4}, {1, 2, 3, 10});
  EXPECT_DOUBLE_EQ(m.strict, 0.75);
  EXPECT_DOUBLE_EQ(m.counted_share, 0.75);  // 10 for 4 is 150 % off
  EXPECT_DOUBLE_EQ(m.mae, 1.5);
  EXPECT_DOUBLE_EQ(m.rmse, 3);
  EXPECT_DOUBLE_EQ(m.r2, 1 - 36 / 5.0);
  EXPECT_TRUE(std::isnan(algoutils::MeasureRegression({2, 2}, {2, 2}).r2));  // nothing to explain
  EXPECT_TRUE(std::isnan(algoutils::MeasureRegression({}, {}).rmse));
}

}  // namespace
