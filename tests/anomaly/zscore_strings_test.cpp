#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anomaly/comparestrings.h"
#include "anomaly/zscore.h"

namespace {

using zscore::ZScore;

TEST(ZScore, Signals) {
  struct Case {
    const char* name;
    std::vector<double> samples;
    int lag;
    double threshold;
    double influence;
    std::vector<int> signals;
  };
  const Case cases[] = {
      // Index 3 is skipped (its filtered value stays 0), so a[4] = (2 + 2 + 0) / 3 = 1
      // and 50 lies far beyond 3.5 deviations.
      {"peak", {2, 2, 2, 2, 2, 50, 2}, 3, 3.5, 0.5, {0, 0, 0, 0, 0, 1, 0}},
      // A spike at index lag is never tested.
      {"skipped index", {2, 2, 2, 50, 2, 2}, 3, 3.5, 0.5, {0, 0, 0, 0, 0, 0}},
      // a[4] = (10 + 10 + 0) / 3 = 6 with deviation 4.71; -50 is far below.
      {"dip", {10, 10, 10, 10, 10, -50}, 3, 3.5, 0.5, {0, 0, 0, 0, 0, -1}},
      // The first mean truncates magnitudes: (1 + 2 + 3) / 3 = 2, deviation 2.2425.
      // 4.2 lies 2.2 away (no signal), 4.3 lies 2.3 away (signal); with the
      // real mean 1.4667 both would signal, with signed truncation (mean 1) too.
      {"integer mean inside", {-1.7, 2.9, 3.2, 0, 4.2}, 3, 1, 0.5, {0, 0, 0, 0, 0}},
      {"integer mean outside", {-1.7, 2.9, 3.2, 0, 4.3}, 3, 1, 0.5, {0, 0, 0, 0, 1}},
      {"no more samples than lag", {1, 100, 1}, 3, 1, 0.5, {0, 0, 0}},
      {"lag zero", {1, 100, 1, 1000}, 0, 1, 0.5, {0, 0, 0, 0}},
      {"empty", {}, 3, 1, 0.5, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ZScore(c.samples, c.lag, c.threshold, c.influence), c.signals) << c.name;
}

TEST(ZScore, Std) {
  EXPECT_DOUBLE_EQ(zscore::Std({2, 4, 4, 4, 5, 5, 7, 9}), 2.0);
  EXPECT_DOUBLE_EQ(zscore::Std({3}), 0.0);
  EXPECT_DOUBLE_EQ(zscore::Std({}), 0.0);
}

TEST(CompareTwoStrings, Cases) {
  struct Case {
    std::string a, b;
    float similarity;
  };
  const Case cases[] = {
      {"NIGHT", "NACHT", 2.0f * 1 / 8},  // only HT is shared
      {"A", "AB", 0},
      {"", "", 1},
      {"  ", "", 1},  // blanks are removed first
      {"ab", "", 0},
      {"SAME", "SAME", 1},
      {"A B", "AB", 1},
      {"X", "X", 1},
      {"AA", "AAAA", 2.0f * 1 / 4},  // each bigram of a matches once
      {"ABCD", "ABXY", 2.0f * 1 / 6},
      // Bytes, not characters: the two-byte letter shares its bigram.
      {"\xC3\xA9" "a", "\xC3\xA9" "b", 2.0f * 1 / 4},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(comparestrings::CompareTwoStrings(c.a, c.b), c.similarity) << c.a << " / " << c.b;
    EXPECT_FLOAT_EQ(comparestrings::CompareTwoStrings(c.b, c.a), c.similarity) << c.b << " / " << c.a;
  }
}

TEST(CompareTwoStrings, SinglePrecision) {
  // 2/6 in single precision, not its double value.
  EXPECT_EQ(comparestrings::CompareTwoStrings("ABCD", "ABXY"), 2.0f / 6.0f);
  EXPECT_NE(static_cast<double>(comparestrings::CompareTwoStrings("ABCD", "ABXY")), 2.0 / 6.0);
}

}  // namespace
