/*
 * Checks how the optimiser's candidate values are drawn, in two layers. floatrandom turns one
 * variable's bounds, spread, stretch and centre into a range and draws from it; Generatevars does
 * this for each variable of a statistics document and returns names, value lists and the document
 * with the ranges it used. Types 1 to 3 set the range from the bounds, and type 4 sets a band
 * around a centre value. Expected ranges are worked out by hand, while the random values are
 * checked only for lying inside them.
 */
#include "optimize/candidates.h"

#include <gtest/gtest.h>

#include "optimize/stats_document.h"

namespace tarnoptimize {
namespace {

// Draws are half-open: low itself may occur, high may not.
void ExpectWithin(const Draw& draw, double low, double high) {
  EXPECT_DOUBLE_EQ(draw.low, low);
  EXPECT_DOUBLE_EQ(draw.high, high);
  for (double v : draw.values) {
    EXPECT_GE(v, low);
    EXPECT_LT(v, high);
  }
}

TEST(Floatrandom, RangeOfEachConstraintType) {
  struct Case {
    double min, max, std;
    int ctype, stretch;
    const char* centre;
    double low, high;
  };
  // With type 3 the stretch counts in whole hundreds: 199 acts as 1, so 2 .. 8 becomes 2 - 2*1 = 0
  // and 8 + 8*1 = 16. Type 4 reads the stretch as a percentage of the centre: 10 around 20 gives
  // 20 - 2 and 20 + 2.
  const Case cases[] = {
      {2, 8, 1.5, 1, 0, "", 2, 8},            // data or caller bounds
      {2, 8, 1.5, 2, 0, "", 0.5, 9.5},        // widened by one spread
      {2, 8, 1.5, 3, 50, "", 2, 8},           // 50 % stretch rounds down to no stretch
      {2, 8, 1.5, 3, 100, "", 0, 16},         // doubles the upper bound, lower bound to 0
      {2, 8, 1.5, 3, 199, "", 0, 16},
      {-4, -2, 1, 3, 100, "", 0, -4},         // negative bounds move the other way
      {0, 100, 1, 4, 10, "20.000", 18, 22},   // the refinement band
      {-100, 100, 1, 4, 10, "-20", -22, -18},  // band around a negative centre, low end first
      {0, 100, 1, 4, 0, "20", 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.ctype << " stretch " << c.stretch << " centre " << c.centre);
    Draw draw = floatrandom(c.min, c.max, 500, c.ctype, c.std, c.stretch, c.centre);
    EXPECT_EQ(draw.values.size(), 500u);
    // Two cases have no interior to test: -4 .. -2 stretches to the reversed pair 0 and -4, and a
    // zero band gives 20 .. 20. Their ends are still compared below.
    if (c.low < c.high) ExpectWithin(draw, c.low, c.high);
    EXPECT_DOUBLE_EQ(draw.low, c.low);
    EXPECT_DOUBLE_EQ(draw.high, c.high);
  }
}

TEST(Floatrandom, RefinementBandStaysWithinTheFirstStageRange) {
  // A variable capped at 5 whose best value is 4.9: the band 4.41 .. 5.39 is
  // cut at the cap so the refined answer honours the caller's bound.
  ExpectWithin(floatrandom(1, 5, 1000, 4, 0, 10, "4.900"), 4.41, 5);
  // The same cut at the low end: 1.05 less 10 % is 0.945, which is raised to the variable's
  // minimum of 1.
  ExpectWithin(floatrandom(1, 5, 1000, 4, 0, 10, "1.050"), 1, 1.155);
}

TEST(Floatrandom, OtherTypesDrawNothing) {
  for (int ctype : {0, -1, 5}) EXPECT_TRUE(floatrandom(1, 5, 100, ctype, 1, 0, "").values.empty());
}

TEST(Generatevars, DrawsPerVariableAndRecordsTheRangeUsed) {
  const std::string doc =
      R"({"Constraints":[{"Max":6,"Min":1,"Variable":"X1"},{"Max":2,"Min":-1,"Variable":"X2"}],)"
      R"("DescriptiveStats":[{"Max":6,"Mean":3,"Min":1,"STD":2.5,"Variable":"X1"},)"
      R"({"Max":2,"Mean":0.5,"Min":-1,"STD":0.1234,"Variable":"X2"}]})";
  // Type 2 widens by one STD each way: X1 becomes 1 - 2.5 = -1.5 to 6 + 2.5 = 8.5.
  Variables vars = Generatevars(doc, 2, 0, 300, "");
  ASSERT_TRUE(vars.error.ok());
  EXPECT_EQ(vars.names, (std::vector<std::string>{"X1", "X2"}));
  ASSERT_EQ(vars.values.size(), 2u);
  EXPECT_EQ(vars.values[0].size(), 300u);
  // Compared with the unrounded range, because a draw may lie between -1.1234 and the recorded
  // -1.123.
  for (double v : vars.values[1]) {
    EXPECT_GE(v, -1.1234);
    EXPECT_LT(v, 2.1234);
  }
  // The ranges come back with three decimals.
  auto parsed = ParseStatsDocument(vars.doc);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ((*parsed)["Constraints"][0]["Min"], -1.5);
  EXPECT_EQ((*parsed)["Constraints"][0]["Max"], 8.5);
  EXPECT_EQ((*parsed)["Constraints"][1]["Min"], -1.123);
  EXPECT_EQ((*parsed)["Constraints"][1]["Max"], 2.123);
  EXPECT_EQ((*parsed)["DescriptiveStats"], nlohmann::json::parse(doc)["DescriptiveStats"]);
}

TEST(Generatevars, RefinementTakesEachVariablesCentreInOrder) {
  const std::string doc =
      R"({"Constraints":[{"Max":100,"Min":0,"Variable":"X1"},{"Max":100,"Min":0,"Variable":"X2"}],)"
      R"("DescriptiveStats":[{"STD":1,"Variable":"X1"},{"STD":1,"Variable":"X2"}]})";
  // The centres are matched to variables by position, so X1 gets 18 .. 22 and X2 gets 45 .. 55;
  // swapped centres would fail both loops.
  Variables vars = Generatevars(doc, 4, 10, 50, "20.000,50.000");
  ASSERT_TRUE(vars.error.ok());
  for (double v : vars.values[0]) EXPECT_TRUE(v >= 18 && v < 22) << v;
  for (double v : vars.values[1]) EXPECT_TRUE(v >= 45 && v < 55) << v;
  auto parsed = ParseStatsDocument(vars.doc);
  EXPECT_EQ((*parsed)["Constraints"][0]["Min"], 18);
  EXPECT_EQ((*parsed)["Constraints"][1]["Max"], 55);
}

TEST(Generatevars, DocumentErrors) {
  // A valid JSON array is refused too, since the document must be an object. The next two cases
  // lack the Constraints member and hold text where Min needs a number.
  EXPECT_EQ(Generatevars("[1]", 1, 0, 10, "").error.message(), "invalid json");
  EXPECT_FALSE(Generatevars(R"({"DescriptiveStats":[{"Variable":"X1"}]})", 1, 0, 10, "").error.ok());
  EXPECT_FALSE(
      Generatevars(R"({"DescriptiveStats":[{"STD":1}],"Constraints":[{"Variable":"X1","Min":"a","Max":1}]})", 1, 0,
                   10, "")
          .error.ok());
  // No variables: no lists, and no error.
  Variables none = Generatevars(R"({"DescriptiveStats":[],"Constraints":[]})", 1, 0, 10, "");
  EXPECT_TRUE(none.error.ok());
  EXPECT_TRUE(none.values.empty());
}

}  // namespace
}  // namespace tarnoptimize
