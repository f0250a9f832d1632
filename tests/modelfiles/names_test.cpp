/*
 * Pins how a CSV path becomes a base name, an algorithm key, a model name and a path under the
 * models folder, and which request names are refused.
 */
#include "modelfiles/names.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace modelfiles;

TEST(Names, BaseAndAlgorithmKeyFromTheCsvPath) {
  struct Case {
    const char* path;
    const char* base;
  };
  // The cut is at the last dot of the last path component: "/a.b/c/x.y.z" gives "x.y", while
  // "dir.v2/sales" keeps "sales" because its only dot is in the folder.
  constexpr Case cases[] = {
      {"data/sales.csv", "sales"}, {"sales", "sales"},       {"dir/my.data.csv", "my.data"},
      {"/a.b/c/x.y.z", "x.y"},     {"./sales.csv", "sales"}, {"odd.", "odd"},
      {"dir.v2/sales", "sales"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    EXPECT_EQ(AlgorithmKey(c.path), std::string(c.base) + "_json") << c.path;
  }
  EXPECT_EQ(AlgorithmKey("dir/my.data.csv"), "my.data_json");
}

TEST(Names, ModelNameIsTheBaseNameAndTheSuffix) {
  EXPECT_EQ(ModelName("data/sales.csv", "_jsonx"), "sales_jsonx");
  EXPECT_EQ(ModelName("dir/my.data.csv", "_jsongp"), "my.data_jsongp");
}

TEST(Names, RequestNamesThatLeaveTheModelsFolderAreRefused) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Two dots inside a longer name are fine, as in "x.."; a slash, a backslash or the bare name
  // ".." is refused.
  constexpr Case cases[] = {
      {"sales_json", true},   {"my.data_jsongp", true}, {"..x_json", true}, {"x..", true},
      {"../x_json", false},   {"a/b", false},           {"a\\b", false},    {"..", false},
      {"/etc/passwd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeName(c.name), c.safe) << c.name;
}

TEST(Names, FolderPaths) {
  EXPECT_EQ(PathIn("./models", "sales_json_.info"), "./models/sales_json_.info");
  EXPECT_EQ(ModelsFolderOrDefault(""), "./models");
  EXPECT_EQ(ModelsFolderOrDefault("/srv/m"), "/srv/m");
  EXPECT_EQ(DeployFolder("./models"), "./models/deploy");
  // Deploy number 0 stays in the models folder itself, 2 goes to its deploy subfolder.
  EXPECT_EQ(ModelPath("/srv/m", "sales_jsongp", 0), "/srv/m/sales_jsongp");
  EXPECT_EQ(ModelPath("/srv/m", "sales_jsongp", 2), "/srv/m/deploy/sales_jsongp");
}

}  // namespace
