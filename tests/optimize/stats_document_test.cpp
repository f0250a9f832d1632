#include "optimize/stats_document.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarnoptimize {
namespace {

// Two variables as the statistics builder writes them.
constexpr char kDoc[] =
    R"({"DescriptiveStats":[{"Variable":"X1","Mean":3.000,"Min":1.000,"Max":6.000,"STD":2.160},)"
    R"({"Variable":"X2","Mean":0.500,"Min":-1.000,"Max":2.000,"STD":1.000}],)"
    R"("Constraints":[{"Variable":"X1","Min":1.000,"Max":6.000},{"Variable":"X2","Min":-1.000,"Max":2.000}]})";

struct Bounds {
  double x1_min, x1_max, x2_min, x2_max;
};

Bounds BoundsOf(const std::string& doc) {
  auto parsed = ParseStatsDocument(doc);
  EXPECT_TRUE(parsed.ok()) << doc;
  const nlohmann::json& c = (*parsed)["Constraints"];
  return {c[0]["Min"].get<double>(), c[0]["Max"].get<double>(), c[1]["Min"].get<double>(),
          c[1]["Max"].get<double>()};
}

TEST(Checkconstraints, ConstraintListCases) {
  struct Case {
    const char* constraints;
    Bounds expected;
  };
  const Case cases[] = {
      {"Best", {1, 6, -1, 2}},                  // bounds from the data alone
      {"", {1, 6, -1, 2}},
      {"X1:none:5", {1, 5, -1, 2}},             // keeps the data minimum
      {"X1:5", {1, 6, -1, 2}},                  // one ":" is not a constraint
      {"X1:1:2:3", {1, 6, -1, 2}},              // nor are three
      {"X1:2:3,X2:0:1.5", {2, 3, 0, 1.5}},
      {"X2:-0.5:none,Best", {1, 6, -0.5, 2}},
      {"X1::4", {1, 4, -1, 2}},                 // an empty value keeps the bound
      {"X1:abc:4", {0, 4, -1, 2}},              // an unreadable value counts as 0
      {"X3:0:1", {1, 6, -1, 2}},                // unknown variable
      {"x1:2:3", {1, 6, -1, 2}},                // names match exactly
      {"X1:7:9,X1:none:8", {7, 8, -1, 2}},      // later items apply after earlier ones
  };
  for (const Case& c : cases) {
    Bounds got = BoundsOf(checkconstraints(c.constraints, kDoc));
    EXPECT_EQ(got.x1_min, c.expected.x1_min) << c.constraints;
    EXPECT_EQ(got.x1_max, c.expected.x1_max) << c.constraints;
    EXPECT_EQ(got.x2_min, c.expected.x2_min) << c.constraints;
    EXPECT_EQ(got.x2_max, c.expected.x2_max) << c.constraints;
  }
}

TEST(Checkconstraints, ReencodesWithSortedMembersAndShortestNumbers) {
  EXPECT_EQ(checkconstraints("X2:0.25:none", kDoc),
            R"({"Constraints":[{"Max":6,"Min":1,"Variable":"X1"},{"Max":2,"Min":0.25,"Variable":"X2"}],)"
            R"("DescriptiveStats":[{"Max":6,"Mean":3,"Min":1,"STD":2.16,"Variable":"X1"},)"
            R"({"Max":2,"Mean":0.5,"Min":-1,"STD":1,"Variable":"X2"}]})");
}

TEST(Checkconstraints, DocumentThatIsNotAnObjectComesBackAsItCame) {
  for (const char* doc : {"[1,2]", "not json", ""}) EXPECT_EQ(checkconstraints("X1:1:2", doc), doc);
}

TEST(Setjson, SetsTheConstraintsEntryAtTheFirstMatchingPosition) {
  // Positions come from "DescriptiveStats"; the "Constraints" entry there is set
  // even when its own name differs.
  const std::string doc =
      R"({"DescriptiveStats":[{"Variable":"A"},{"Variable":"B"},{"Variable":"B"}],)"
      R"("Constraints":[{"Variable":"A","Min":0,"Max":1},{"Variable":"other","Min":0,"Max":1},)"
      R"({"Variable":"B","Min":0,"Max":1}]})";
  auto parsed = ParseStatsDocument(setjson(doc, "B", "Max", "7.5"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ((*parsed)["Constraints"][1]["Max"], 7.5);
  EXPECT_EQ((*parsed)["Constraints"][2]["Max"], 1);
  EXPECT_EQ((*parsed)["Constraints"][0]["Max"], 1);
}

}  // namespace
}  // namespace tarnoptimize
