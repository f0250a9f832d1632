/*
 * Checks the optimiser's number text: strict parsing, splitting, and rounding to three decimals.
 * The rounding functions have to agree with printf's "%.3f", and their numeric result with reading
 * that text back, down to the last bit. Hand-picked edge values and seeded random draws are joined
 * into one list and run through the text, appending and value forms together.
 */
#include "optimize/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tarnoptimize {
namespace {

TEST(ParseDecimal, WholeFiniteNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // The accepted syntax is narrower than strtod's, which would take a leading space, "inf", "nan"
  // and "0x10". Trailing characters, a decimal comma and a value that overflows, such as 1e999,
  // are refused as well.
  const Case cases[] = {
      {"5", true, 5},      {"-1.25", true, -1.25}, {"+3e2", true, 300}, {".5", true, 0.5},  {"", false, 0},
      {" 1", false, 0},    {"1 ", false, 0},       {"1,5", false, 0},   {"inf", false, 0},  {"nan", false, 0},
      {"1e999", false, 0}, {"+-1", false, 0},      {"none", false, 0},  {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(ParseDecimal(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    // The same refusals come back as 0 here, so this form cannot tell a bad text from a real zero.
    EXPECT_EQ(DecimalOrZero(c.text), c.ok ? c.value : 0) << c.text;
  }
}

TEST(SplitText, KeepsEmptyPieces) {
  // An empty text yields one empty piece, not an empty list, so the result has one more piece than
  // there are separators.
  EXPECT_EQ(SplitText("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitText("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitText("X1:none:5", ':'), (std::vector<std::string>{"X1", "none", "5"}));
}

TEST(ThreeDecimals, SameDigitsAsPrintf) {
  const double values[] = {0,
                           -0.0,
                           0.0005,
                           0.0015,
                           1.0005,
                           2.5e-4,
                           -0.0004,
                           1e20,
                           -1e300,
                           123.4565,
                           9.9995,
                           0.1 + 0.2,
                           std::numeric_limits<double>::infinity()};
  for (double v : values) {
    // "%.3f" writes large values out in full: -1e300 takes 301 digits, a sign, a point and three
    // decimals, 306 characters in all.
    char expected[512];
    std::snprintf(expected, sizeof expected, "%.3f", v);
    EXPECT_EQ(ThreeDecimals(v), expected);
  }
}

// Halves of a thousandth in decimal (not exact in binary), exact binary halves
// (ties, which "%.3f" rounds to even), values that round to -0.000, the
// edges of the magnitudes rounded without text, and extremes.
std::vector<double> EdgeValues() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0,
                                -0.0,
                                0.0005,
                                2.0005,
                                -1.0005,
                                0.0015,
                                1.0005,
                                9.9995,
                                123.4565,
                                0.1 + 0.2,
                                0.0625,
                                0.1875,
                                2.0625,
                                -0.0625,
                                -1.9375,
                                1024.0078125,
                                -0.0004,
                                -0.0001,
                                -1e-9,
                                0.0004,
                                0.00049999999999999,
                                -0.00049999999999999,
                                999999999999.9995,
                                -999999999999.9995,
                                1e12,
                                1e12 + 0.0625,
                                4503599627370495.5,
                                9007199254740993.0,
                                1e15,
                                1e20,
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(),
                                inf,
                                -inf,
                                std::nan("")};
  // Adds the nearest doubles on both sides of values where the rounding or the method may switch.
  // One step below 0.0625 has to give 0.062 and one step above 0.063, while the exact tie goes to
  // the even 0.062.
  for (double v : {0.0005, 2.0005, 0.0625, 1e12, 0.0004}) {
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, inf));
    values.push_back(-std::nextafter(v, inf));
  }
  return values;
}

// Seeded draws over every region: ordinary numbers of many magnitudes, points
// near a half thousandth, exact binary halves and any finite bit pattern.
std::vector<double> DrawnValues() {
  // The fixed seed makes a failing value come up again on the next run.
  std::mt19937_64 rng(424242);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> decade(-7, 14), bits(1, 12), steps(-3, 3);
  std::uniform_int_distribution<int64_t> thousandths(-100000000, 100000000);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    const double sign = rng() % 2 == 0 ? 1 : -1;
    values.push_back(sign * unit(rng) * std::pow(10.0, decade(rng)));
    // A whole number of thousandths plus one half: 2 gives 2.5 / 1000 = 0.0025. Most such values
    // have no exact binary form, so the stored double lies slightly to one side, and that side
    // decides the rounding.
    double half = (static_cast<double>(thousandths(rng)) + 0.5) / 1000;
    // Moves the value up to three adjacent doubles, upwards for a positive s and downwards for a
    // negative one, while s counts back to zero.
    for (int s = steps(rng); s != 0; s += s > 0 ? -1 : 1) half = std::nextafter(half, s > 0 ? 1e300 : -1e300);
    values.push_back(half);
    // Dividing by a power of two is exact here, so true ties turn up among these values, for
    // example 1 / 16 = 0.0625.
    values.push_back(sign * std::ldexp(static_cast<double>(rng() % 100000), -bits(rng)));
    double any = 0;
    // Reads 64 random bits as a double and draws again for infinities and NaNs. Subnormals and
    // huge exponents stay in.
    do {
      const uint64_t pattern = rng();
      std::memcpy(&any, &pattern, sizeof any);
    } while (!std::isfinite(any));
    values.push_back(any);
  }
  return values;
}

// The text round trip the rounding must equal: "%.3f" read back by strtod,
// except that a text that is not a finite number reads as 0.
double PrintedAndRead(double value) {
  // The longest finite text has 309 digits before the point; with sign, point, decimals and
  // terminator that is 315 characters, so 400 suffice.
  std::vector<char> text(400);
  std::snprintf(text.data(), text.size(), "%.3f", value);
  const double read = std::strtod(text.data(), nullptr);
  return std::isfinite(read) ? read : 0;
}

// Unlike ==, this separates -0.0 from 0.0. The difference matters because -0.0004 prints as
// "-0.000", which reads back as negative zero.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ThreeDecimals, TextAndValueEqualPrintfAndStrtod) {
  std::vector<double> values = EdgeValues();
  const std::vector<double> drawn = DrawnValues();
  values.insert(values.end(), drawn.begin(), drawn.end());
  int mismatches = 0;
  for (double v : values) {
    std::vector<char> expected(400);
    std::snprintf(expected.data(), expected.size(), "%.3f", v);
    // Starts non-empty so that a function which overwrote the text instead of appending would be
    // noticed.
    std::string appended = "x";
    AppendThreeDecimals(v, &appended);
    const double value = ThreeDecimalsValue(v);
    const bool same = ThreeDecimals(v) == expected.data() && appended == std::string("x") + expected.data() &&
                      SameBits(value, PrintedAndRead(v));
    // Only the first ten mismatches are printed, as one mistake can affect thousands of the 80000
    // or so values; the count goes on for the final check.
    if (!same && ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << ": \"" << ThreeDecimals(v) << "\" reads as "
                    << value << ", printf gives \"" << expected.data() << "\" reading as "
                    << PrintedAndRead(v);
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << values.size() << " values";
}

}  // namespace
}  // namespace tarnoptimize
