#include "optimize/stats_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
      {"x1:2:3", {2, 3, -1, 2}},                // no exact name: letter case ignored
      {"X1:7:9,X1:none:8", {7, 8, -1, 2}},      // later items apply after earlier ones
      {" X1 : 2 : 3 ", {2, 3, -1, 2}},          // blanks around the parts do not count
      {"X1:2:3, X2\t:0: none", {2, 3, 0, 2}},
      {"X1:6:6", {6, 6, -1, 2}},                // one point
      {"X1:5:2", {1, 6, -1, 2}},                // a min above the max is ignored...
      {"X1:7:none", {1, 6, -1, 2}},             // ...also above the data's max
      {"X1:none:0.5", {1, 6, -1, 2}},           // ...or a max below the data's min
      {"X1:7:9,X1:none:6.5", {7, 9, -1, 2}},    // ...or below the max an earlier item set
      {"X1:abc:-4", {1, 6, -1, 2}},             // 0 for "abc" lies above -4
  };
  for (const Case& c : cases) {
    Bounds got = BoundsOf(checkconstraints(c.constraints, kDoc));
    EXPECT_EQ(got.x1_min, c.expected.x1_min) << c.constraints;
    EXPECT_EQ(got.x1_max, c.expected.x1_max) << c.constraints;
    EXPECT_EQ(got.x2_min, c.expected.x2_min) << c.constraints;
    EXPECT_EQ(got.x2_max, c.expected.x2_max) << c.constraints;
  }
}

// Every item that cannot be used as written is reported on the console, and
// only those.
TEST(Checkconstraints, EveryItemThatCannotBeUsedIsReported) {
  struct Case {
    const char* constraints;
    std::vector<std::string> warnings;  // the WARN lines' text after "checkconstraints - "
  };
  const Case cases[] = {
      {"Best", {}},
      {"", {}},
      {"X1:2:3,,X2:none:", {}},
      {"x1 :2:3", {}},
      {"X1:5", {"constraint \"X1:5\" is ignored: a constraint is name:min:max (none or empty keeps a bound)"}},
      {"X1:1:2:3",
       {"constraint \"X1:1:2:3\" is ignored: a constraint is name:min:max (none or empty keeps a bound)"}},
      {"X3:0:1,X1:2:3",
       {"constraint \"X3:0:1\" is ignored: no variable is named X3; the variables are X1, X2"}},
      {"X1:5:2", {"constraint \"X1:5:2\" is ignored: its min 5 lies above its max 2"}},
      {"X1:7:none", {"constraint \"X1:7:none\" is ignored: its min 7 lies above its max 6"}},
      {"X1:abc:4", {"constraint \"X1:abc:4\" reads its min \"abc\" as 0: it is not a number"}},
      {"X2:0:inf", {"constraint \"X2:0:inf\" reads its max \"inf\" as 0: it is not a number"}},
      {"X1:abc:-4",
       {"constraint \"X1:abc:-4\" reads its min \"abc\" as 0: it is not a number",
        "constraint \"X1:abc:-4\" is ignored: its min 0 lies above its max -4"}},
      {"Best,nonsense",
       {"constraint \"nonsense\" is ignored: a constraint is name:min:max (none or empty keeps a bound)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraints);
    testing::internal::CaptureStdout();
    (void)checkconstraints(c.constraints, kDoc);
    const std::string console = testing::internal::GetCapturedStdout();
    std::vector<std::string> warnings;
    for (size_t at = console.find("WARN [checkconstraints - "); at != std::string::npos;
         at = console.find("WARN [checkconstraints - ", at + 1)) {
      const size_t start = at + std::string("WARN [checkconstraints - ").size();
      warnings.push_back(console.substr(start, console.find("]\n", start) - start));
    }
    EXPECT_EQ(warnings, c.warnings) << console;
  }
}

// A name equal to a variable's picks it before one that differs in letter
// case only.
TEST(Checkconstraints, ExactNameBeforeOneThatDiffersInCase) {
  const std::string doc =
      R"({"DescriptiveStats":[{"Variable":"rate","Mean":1,"Min":0,"Max":2,"STD":1},)"
      R"({"Variable":"Rate","Mean":1,"Min":0,"Max":2,"STD":1}],)"
      R"("Constraints":[{"Variable":"rate","Min":0,"Max":2},{"Variable":"Rate","Min":0,"Max":2}]})";
  struct Case {
    const char* constraints;
    double first_max, second_max;
  };
  for (const Case& c : {Case{"Rate:none:1", 2, 1}, Case{"rate:none:1", 1, 2}, Case{"RATE:none:1", 1, 2}}) {
    auto parsed = ParseStatsDocument(checkconstraints(c.constraints, doc));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ((*parsed)["Constraints"][0]["Max"], c.first_max) << c.constraints;
    EXPECT_EQ((*parsed)["Constraints"][1]["Max"], c.second_max) << c.constraints;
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
