/*
 * Checks numopt::Pcg through its draws alone: equal seed pairs give equal streams, either seed
 * word changes the stream, special seeds still vary, and the uniform, normal and bit draws have
 * the expected averages. The seeds are fixed, so a given implementation passes or fails the same
 * way on each run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "numopt/pcg.h"

namespace {

using numopt::Pcg;

TEST(Pcg, SameSeedSameStreamAndEachSeedWordMatters) {
  Pcg a(1, 2), b(1, 2), other_high(3, 2), other_low(1, 3);
  bool high_differs = false, low_differs = false;
  for (int i = 0; i < 100; ++i) {
    const uint64_t value = a.Uint64();
    EXPECT_EQ(value, b.Uint64());
    // The |= evaluates its right side even once the flag is set, so all four generators advance
    // together.
    high_differs |= value != other_high.Uint64();
    low_differs |= value != other_low.Uint64();
  }
  EXPECT_TRUE(high_differs);
  EXPECT_TRUE(low_differs);
}

TEST(Pcg, EqualSeedWordsAndZeroSeedsStillVary) {
  for (uint64_t word : {uint64_t{0}, uint64_t{12345}, ~uint64_t{0}}) {
    Pcg rng(word, word);
    std::set<uint64_t> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(rng.Uint64());
    // Among 1000 random 64-bit values a repeat has odds near 3 in 10^14.
    EXPECT_EQ(seen.size(), 1000u) << word;
  }
}

TEST(Pcg, UniformAndNormalDrawsHaveTheirMoments) {
  Pcg rng(20240101, 7);
  const int draws = 200000;
  double uniform_sum = 0, normal_sum = 0, normal_squares = 0;
  int bits_set = 0;
  for (int i = 0; i < draws; ++i) {
    const double u = rng.Float64();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    uniform_sum += u;
    const double g = rng.NormFloat64();
    normal_sum += g;
    normal_squares += g * g;
    bits_set += __builtin_popcountll(rng.Uint64());
  }
  EXPECT_NEAR(uniform_sum / draws, 0.5, 0.01);
  EXPECT_NEAR(normal_sum / draws, 0.0, 0.01);
  EXPECT_NEAR(normal_squares / draws, 1.0, 0.02);
  EXPECT_NEAR(static_cast<double>(bits_set) / draws, 32.0, 0.1);
}

}  // namespace
