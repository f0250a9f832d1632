/*
 * Checks how a peer group is picked from past values, so that later values can be compared with
 * the usual ones. getpeergroupnumber first drops values with a z-score signal and then keeps those
 * whose share of the summed deviations is small enough; repetition does the like for words by how
 * often they occur. pga and pgastring apply the two to maps of fields with positional flag lists,
 * and Peergroupanalysis runs both. A field with too few values gets an empty group, while one that
 * cannot be analysed gets no entry.
 */
#include "anomaly/peergroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using peergroupanalysis::Flags;
using peergroupanalysis::getpeergroupnumber;
using peergroupanalysis::NumericValues;
using peergroupanalysis::StringValues;

// Same order as the lists from Getflagstraining: type, threshold, lag, z-score threshold,
// influence.
const std::vector<std::string> kNumericFlags = {"numeric", "0.15", "5", "3.5", "0.5"};

TEST(Getpeergroupnumber, KeepsValuesNearTheCentre) {
  // No z-score test runs (lag 5, six values). Centre 85/6; each ratio is the
  // value's share of the summed absolute deviations 31.67: 10 -> .132,
  // 12 -> .068, 11 -> .100, 13 -> .037, 9 -> .163, 30 -> .500.
  auto peers = getpeergroupnumber({10, 12, 11, 13, 9, 30}, 5, "amount", 0.15, 3.5, 0.5);
  ASSERT_TRUE(peers.has_value());
  EXPECT_EQ(*peers, (std::vector<double>{10, 12, 11, 13}));

  // With 0.17 the 9 (.163) fits as well, while 30 (.500) still does not.
  peers = getpeergroupnumber({10, 12, 11, 13, 9, 30}, 5, "amount", 0.17, 3.5, 0.5);
  ASSERT_TRUE(peers.has_value());
  EXPECT_EQ(*peers, (std::vector<double>{10, 12, 11, 13, 9}));
}

TEST(Getpeergroupnumber, DropsZScoreOutliers) {
  testing::internal::CaptureStdout();
  // Without the 50, six values of 2 remain and their deviations sum to 0. A plain division would
  // give NaN, which passes no comparison, and the group would come out empty.
  auto peers = getpeergroupnumber({2, 2, 2, 2, 2, 50, 2}, 3, "amount", 0.5, 3.5, 0.5);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(peers.has_value());
  // All kept values equal the centre: every ratio is 0 and all join.
  EXPECT_EQ(*peers, std::vector<double>(6, 2));
  EXPECT_NE(out.find("ZScore Using LAG=3, Threshold=3.50, Influence=0.50]"), std::string::npos) << out;
  EXPECT_NE(out.find(" INFO [getpeergroupnumber performing z-score analysis..found outlier:\n Removed=50]\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[getpeergroupnumber PEER GROUP MEMBER FOUND:Ratio=0.0000,User threshold=0.5000,"
                     "Topic=amount,Value=2.000]"),
            std::string::npos)
      << out;
}

TEST(Getpeergroupnumber, NoGroupWithoutEnoughValuesForTheLag) {
  // The number of values must exceed the lag, and the lag must be positive; otherwise there is no
  // group at all, not an empty one.
  EXPECT_FALSE(getpeergroupnumber({1, 2, 3, 4, 5}, 5, "amount", 1, 3.5, 0.5).has_value());
  EXPECT_FALSE(getpeergroupnumber({1, 2, 3, 4, 5}, 0, "amount", 1, 3.5, 0.5).has_value());
  EXPECT_FALSE(getpeergroupnumber({1, 2, 3, 4, 5}, -2, "amount", 1, 3.5, 0.5).has_value());
}

TEST(Repetition, CommonWordsJoin) {
  auto result = peergroupanalysis::repetition("A A B", "city", 0.5);
  EXPECT_EQ(result.counts, (std::map<std::string, int>{{"A", 2}, {"B", 1}}));
  EXPECT_EQ(result.peers, std::vector<std::string>{"A"});  // A: 1/3, B: 2/3

  // Any run of blanks, tabs or line ends separates words. Y occurs once in four words, so its
  // ratio is 1 - 1/4 = .75, equal to the threshold: the bound is inclusive.
  result = peergroupanalysis::repetition("  X\tY  Z\nX ", "city", 0.75);
  EXPECT_EQ(result.counts, (std::map<std::string, int>{{"X", 2}, {"Y", 1}, {"Z", 1}}));
  EXPECT_EQ(result.peers, (std::vector<std::string>{"X", "Y", "Z"}));  // .5, .75, .75

  result = peergroupanalysis::repetition("", "city", 0.5);
  EXPECT_TRUE(result.counts.empty());
  EXPECT_TRUE(result.peers.empty());
}

TEST(Pga, FieldsByTheirFlags) {
  const NumericValues observations = {
      {"amount", {10, 12, 11, 13, 9, 30}},
      {"few", {1, 2, 3, 4}},                // fewer than 5 values: empty group
      {"unflagged", {1, 2, 3, 4, 5, 6}},    // no flags: no entry
      {"asstring", {1, 2, 3, 4, 5, 6}},     // flagged as string: no entry
      {"longlag", {1, 2, 3, 4, 5, 6}},      // lag 6 needs 7 values: no entry
      {"badlag", {1, 2, 3, 4, 5, 6}},       // lag "x" counts 0: no entry
  };
  const Flags flags = {
      {"amount", kNumericFlags},
      {"few", kNumericFlags},
      {"asstring", {"string", "0.5"}},
      {"longlag", {"numeric", "1", "6", "3.5", "0.5"}},
      {"badlag", {"numeric", "1", "x", "3.5", "0.5"}},
  };
  const NumericValues groups = peergroupanalysis::pga(observations, flags);
  EXPECT_EQ(groups, (NumericValues{{"amount", {10, 12, 11, 13}}, {"few", {}}}));
}

TEST(Pgastring, JoinsUpperCasesAndCounts) {
  // The empty city is not counted, so A has 2 of 3 words (ratio 1/3) and b has 1 (ratio 2/3, above
  // 0.5). few has a threshold of 1 that would admit both words; its group is empty because two
  // values are too few.
  const StringValues observations = {
      {"city", {"a", "", "A", "b"}},
      {"few", {"x", "y"}},
      {"unflagged", {"a", "a", "a"}},
  };
  const Flags flags = {{"city", {"string", "0.5"}}, {"few", {"string", "1"}}};
  const StringValues groups = peergroupanalysis::pgastring(observations, flags);
  EXPECT_EQ(groups, (StringValues{{"city", {"A"}}, {"few", {}}}));
}

TEST(Peergroupanalysis, BothKinds) {
  const NumericValues numeric = {{"amount", {10, 12, 11, 13, 9, 30}}};
  const StringValues strings = {{"city", {"rome", "rome", "paris"}}};
  const Flags flags = {{"amount", kNumericFlags}, {"city", {"string", "0.5"}}};

  auto groups = peergroupanalysis::Peergroupanalysis(numeric, strings, flags);
  EXPECT_EQ(groups.numeric, (NumericValues{{"amount", {10, 12, 11, 13}}}));
  EXPECT_EQ(groups.strings, (StringValues{{"city", {"ROME"}}}));

  groups = peergroupanalysis::Peergroupanalysis(numeric, strings, Flags{});
  EXPECT_TRUE(groups.numeric.empty());
  EXPECT_TRUE(groups.strings.empty());

  // A kind without observations does not hold back the other.
  groups = peergroupanalysis::Peergroupanalysis({}, strings, flags);
  EXPECT_TRUE(groups.numeric.empty());
  EXPECT_EQ(groups.strings.size(), 1u);
}

}  // namespace
