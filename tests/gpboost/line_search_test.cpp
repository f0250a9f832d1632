/*
 * Runs a golden-section search on functions with known minima and counts how often it calls them.
 * Each lambda captures its counter by reference, so the returned step and the number of
 * evaluations are checked together. That number depends on the interval and the tolerance, not on
 * the function's shape.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gpboost/line_search.h"

namespace {

using symreg::meta::GoldenLineSearch;

TEST(GoldenLineSearchTest, BoostingIntervalTakesFiftyFiveEvaluationsAndFindsTheMinimum) {
  // The bracket has to shrink by 1e-10 / 10 = 1e-11, which takes 53 steps of 0.618; two starting
  // evaluations make 55.
  const GoldenLineSearch search(0, 10, 1e-10);
  struct Case {
    double minimum;  // of (s - minimum)^2, clamped to the interval by the search
  };
  for (const Case c : {Case{3.3}, Case{0.0}, Case{10.0}, Case{-4.0}, Case{25.0}}) {
    int calls = 0;
    const double step = search.Solve([&](double s) {
      ++calls;
      return (s - c.minimum) * (s - c.minimum);
    });
    EXPECT_EQ(calls, 55) << c.minimum;
    EXPECT_GE(step, 0) << c.minimum;
    EXPECT_LE(step, 10) << c.minimum;
    EXPECT_NEAR(step, std::clamp(c.minimum, 0.0, 10.0), 1e-6) << c.minimum;
  }
}

TEST(GoldenLineSearchTest, FlatFunctionStaysInsideTheInterval) {
  int calls = 0;
  const double step = GoldenLineSearch(0, 10, 1e-10).Solve([&](double) {
    ++calls;
    return 1.0;
  });
  EXPECT_EQ(calls, 55);
  EXPECT_GE(step, 0);
  EXPECT_LE(step, 10);
}

TEST(GoldenLineSearchTest, IntervalWithinToleranceGivesItsMiddleWithoutCalls) {
  int calls = 0;
  const auto f = [&](double s) {
    ++calls;
    return s;
  };
  EXPECT_EQ(GoldenLineSearch(2, 2, 1e-10).Solve(f), 2);
  // A width equal to the tolerance, here 0.5, already counts as within it.
  EXPECT_EQ(GoldenLineSearch(1, 1.5, 0.5).Solve(f), 1.25);
  EXPECT_EQ(calls, 0);
}

TEST(GoldenLineSearchTest, EvaluationCountFollowsTheTolerance) {
  // Each step keeps 0.618 of the bracket: n steps reach Tol when 0.618^n <= Tol / width.
  for (const double tol : {1e-1, 1e-3, 1e-6}) {
    int calls = 0;
    GoldenLineSearch(0, 1, tol).Solve([&](double s) {
      ++calls;
      return std::abs(s - 0.25);
    });
    // For tolerance 0.1, 7 calls make 5 steps: 0.618^5 = 0.090 is small enough, while 0.618^4 =
    // 0.146 is not.
    const int steps = calls - 2;
    EXPECT_LE(std::pow(0.6180339887498949, steps), tol * (1 + 1e-12)) << tol;
    EXPECT_GT(std::pow(0.6180339887498949, steps - 1), tol) << tol;
  }
}

}  // namespace
