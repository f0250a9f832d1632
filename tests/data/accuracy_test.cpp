/*
 * Tests the numeric helpers in algoutils: forecast accuracy, standard deviation, rounding, scaling
 * of rows and random draws. Accuracy is the mean of one minus the relative error over the rows
 * that count, and the tests check both the returned value and the text printed on the way. The
 * random draws are not seeded here, so those tests check ranges and sets of values and never a
 * particular number.
 */
#include "data/accuracy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/numeric.h"
#include "data/random_draws.h"

namespace {

using algoutils::Forecastaccuracy;
using algoutils::kNoAccuracy;
using testing::HasSubstr;

// Runs Forecastaccuracy and returns what it printed.
double Measure(const std::vector<double>& ytrue, const std::vector<double>& ypred, double tuner,
               std::string* out) {
  // The capture has to start before the call and end before any check, since GoogleTest allows
  // only one capture of standard output at a time.
  testing::internal::CaptureStdout();
  const double result = Forecastaccuracy(ytrue, ypred, tuner);
  *out = testing::internal::GetCapturedStdout();
  return result;
}

TEST(Forecastaccuracy, SkipsZeroActualsAndLeavesOutLargeErrors) {
  std::string out;
  // The first row is off by 1 in 10 and scores 0.9, the second has a zero actual and cannot be
  // divided by, and the third is off by 30 in 20, an error of 1.5, and is left out. The mean is
  // over one row, not three.
  const double result = Measure({10, 0, 20}, {11, 5, 50}, 0.25, &out);
  EXPECT_DOUBLE_EQ(result, 0.9);
  EXPECT_THAT(out, HasSubstr("] INFO [Forecastaccuracy Algoutils]\n"));
  EXPECT_THAT(out, HasSubstr("\nACTUAL Y:\n[10 0 20]\nPREDICTED Y:\n[11 5 50]\n"));
  EXPECT_THAT(
      out,
      HasSubstr(
          "] INFO [Forecastaccuracy Algoutils FOUND A Model MAPE=0.900 - Model Search Tuner Set At: 25]\n"));
}

TEST(Forecastaccuracy, NoRowWithinTheErrorBound) {
  std::string out;
  // The errors are 2.5 and 1.5, both above 1, so no row is left to average. The message shows
  // 0.000, but the caller gets kNoAccuracy.
  EXPECT_EQ(Measure({1, 2}, {3.5, -1}, 0.291, &out), kNoAccuracy);
  EXPECT_THAT(
      out,
      HasSubstr(
          "] INFO [Forecastaccuracy Algoutils NO Model Found - MAPE=0.000 too low with search tuner=29!]\n"));
  EXPECT_THAT(out, Not(HasSubstr("FOUND A Model")));
}

TEST(Forecastaccuracy, RowRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> ytrue, ypred;
    double expected;
  };
  // Errors are taken relative to the size of the actual value, so -10 against -9 scores 0.9 and
  // -20 against -25 scores 0.75. An error of exactly 1 still counts, as a score of 0, even with
  // the tuner at 0.5: the bound does not come from the tuner. Too few predictions spoil the whole
  // measurement, not just the rows without one.
  const Case cases[] = {
      {"exact predictions", {1, -2, 3}, {1, -2, 3}, 1.0},
      {"negative actuals", {-10, -20}, {-9, -25}, (0.9 + 0.75) / 2},
      {"error of exactly 100 % counts as 0", {10, 10}, {0, 10}, 0.5},
      {"not a number is left out", {10, 10}, {nan, 9}, 0.9},
      {"extra predictions ignored", {10}, {12, 1000}, 0.8},
      {"only zero actuals", {0, 0}, {1, 2}, kNoAccuracy},
      {"empty actuals", {}, {1}, kNoAccuracy},
      {"empty predictions", {1}, {}, kNoAccuracy},
      {"fewer predictions than actuals", {10, 20}, {10}, kNoAccuracy},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_DOUBLE_EQ(Measure(c.ytrue, c.ypred, 0.5, &out), c.expected) << c.name;
  }
}

TEST(Forecastaccuracy, ListsAreShownInShortestForm) {
  std::string out;
  Measure({0.1, 1e21, 2.5}, {0.30000000000000004, 1e-05, 3}, 0, &out);
  EXPECT_THAT(out, HasSubstr("ACTUAL Y:\n[0.1 1e+21 2.5]\nPREDICTED Y:\n[0.30000000000000004 1e-05 3]\n"));
}

TEST(GetStd, PopulationStandardDeviation) {
  // The mean is 5 and the squared distances add up to 32; divided by all 8 values that is 4, whose
  // root is 2. Dividing by 7 would give about 2.14.
  EXPECT_DOUBLE_EQ(algoutils::GetStd({2, 4, 4, 4, 5, 5, 7, 9}), 2.0);
  EXPECT_DOUBLE_EQ(algoutils::GetStd({1, 2, 4}), std::sqrt(14.0 / 9));
  EXPECT_EQ(algoutils::GetStd({7}), 0.0);
  EXPECT_EQ(algoutils::GetStd({}), 0.0);
}

TEST(ToFixed, HalvesAwayFromZero) {
  struct Case {
    double num;
    int precision;
    double expected;
  };
  // A negative precision rounds left of the point: 123.456 becomes 12.3456, then 12, then 120. For
  // -1.25 the scaled -12.5 moves away from zero to -13.
  constexpr Case cases[] = {{-1.25, 1, -1.3},   {2.5, 0, 3},     {-2.5, 0, -3},      {0.87654, 3, 0.877},
                            {1.2344, 3, 1.234}, {-0.0004, 3, 0}, {123.456, -1, 120}, {0, 2, 0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(algoutils::ToFixed(c.num, c.precision), c.expected) << c.num << " to " << c.precision;
  }
}

// Every precision scales by exactly the power of ten std::pow gives: the same
// bits as rounding with it, for seeded values of many magnitudes.
TEST(ToFixed, ScalesByTheExactPowerOfTen) {
  std::mt19937_64 rng(9301);
  std::uniform_real_distribution<double> unit(-1, 1);
  // Powers of ten are exact in a double only up to the 22nd, so the range also takes in some that
  // are themselves rounded.
  for (int precision = -3; precision <= 25; ++precision) {
    const double scale = std::pow(10.0, precision);
    for (int i = 0; i < 200; ++i) {
      const double num = unit(rng) * std::pow(10.0, static_cast<int>(rng() % 24) - 8);
      const double expected = std::trunc(num * scale + std::copysign(0.5, num * scale)) / scale;
      // EXPECT_EQ and not EXPECT_DOUBLE_EQ, whose tolerance of a few last-place units would hide a
      // slightly wrong scale.
      EXPECT_EQ(algoutils::ToFixed(num, precision), expected) << num << " to " << precision;
    }
  }
}

TEST(Normalize, ScalesRowsInPlaceToUnitLength) {
  // Rows may differ in length, and each is divided by its own: 3, 4 has length 5 and becomes 0.6,
  // 0.8. A row of zeros stays as it is, since dividing by its length would give NaN.
  std::vector<std::vector<double>> x = {{3, 4}, {0, 0}, {-2, 0, 0}, {1, 1, 1, 1}};
  std::vector<std::vector<double>>& same = algoutils::Normalize(x);
  EXPECT_EQ(&same, &x);
  EXPECT_DOUBLE_EQ(x[0][0], 0.6);
  EXPECT_DOUBLE_EQ(x[0][1], 0.8);
  EXPECT_EQ(x[1], (std::vector<double>{0, 0}));
  EXPECT_EQ(x[2], (std::vector<double>{-1, 0, 0}));
  for (double v : x[3]) EXPECT_DOUBLE_EQ(v, 0.5);
}

TEST(RandomDraws, FloatsStayInTheHalfOpenRange) {
  const std::vector<double> draws = algoutils::RandFloats(-2, 3, 500);
  ASSERT_EQ(draws.size(), 500u);
  for (double v : draws) {
    EXPECT_GE(v, -2);
    EXPECT_LT(v, 3);
  }
  // 500 uniform draws that all coincide would mean the generator is stuck.
  EXPECT_GT(std::set<double>(draws.begin(), draws.end()).size(), 1u);
  EXPECT_TRUE(algoutils::RandFloats(0, 1, 0).empty());
  for (int i = 0; i < 100; ++i) {
    const double v = algoutils::RandFloatsSingle(0.5, 0.75);
    EXPECT_GE(v, 0.5);
    EXPECT_LT(v, 0.75);
  }
}

TEST(RandomDraws, IntsArePermutationsOfTheRange) {
  // Both ends belong to the range and each number comes exactly once in random order, hence the
  // sort before comparing. Ends given the wrong way round yield an empty list.
  std::vector<int> all = algoutils::RandInts(3, 5);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int>{3, 4, 5}));
  std::vector<int> negative = algoutils::RandInts(-2, 1);
  std::sort(negative.begin(), negative.end());
  EXPECT_EQ(negative, (std::vector<int>{-2, -1, 0, 1}));
  EXPECT_EQ(algoutils::RandInts(1, 1), (std::vector<int>{1}));
  EXPECT_TRUE(algoutils::RandInts(5, 3).empty());
}

TEST(RandomDraws, SingleIntStaysInTheRange) {
  // The upper end can be drawn here, unlike with the floats, so a range of one number is valid.
  EXPECT_EQ(algoutils::RandIntsSingle(1, 1), 1);
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) {
    const int v = algoutils::RandIntsSingle(-1, 2);
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 2);
    seen.insert(v);
  }
  // With four possible values, 200 equal draws in a row are practically impossible unless the
  // generator is stuck.
  EXPECT_GT(seen.size(), 1u);
}

}  // namespace
