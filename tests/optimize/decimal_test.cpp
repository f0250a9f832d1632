#include "optimize/decimal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace tarnoptimize {
namespace {

TEST(ParseDecimal, WholeFiniteNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"5", true, 5},       {"-1.25", true, -1.25}, {"+3e2", true, 300}, {".5", true, 0.5},
      {"", false, 0},       {" 1", false, 0},       {"1 ", false, 0},    {"1,5", false, 0},
      {"inf", false, 0},    {"nan", false, 0},      {"1e999", false, 0}, {"+-1", false, 0},
      {"none", false, 0},   {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(ParseDecimal(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(DecimalOrZero(c.text), c.ok ? c.value : 0) << c.text;
  }
}

TEST(SplitText, KeepsEmptyPieces) {
  EXPECT_EQ(SplitText("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitText("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitText("X1:none:5", ':'), (std::vector<std::string>{"X1", "none", "5"}));
}

TEST(ThreeDecimals, SameDigitsAsPrintf) {
  const double values[] = {0,      -0.0,   0.0005,  0.0015, 1.0005, 2.5e-4, -0.0004, 1e20,
                           -1e300, 123.4565, 9.9995, 0.1 + 0.2, std::numeric_limits<double>::infinity()};
  for (double v : values) {
    char expected[512];
    std::snprintf(expected, sizeof expected, "%.3f", v);
    EXPECT_EQ(ThreeDecimals(v), expected);
  }
}

}  // namespace
}  // namespace tarnoptimize
