#include "modelfiles/names.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string_view>

namespace {

using namespace modelfiles;

TEST(Names, BaseAndAlgorithmKeyFromTheCsvPath) {
  struct Case {
    const char* path;
    const char* base;
  };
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

TEST(Names, ModelNamesCarryTheFamilySuffix) {
  struct Case {
    const char* suffix;
    const char* model;
  };
  constexpr Case cases[] = {
      {kSymregSuffix, "sales_jsongp"},          {kBoostingSuffix, "sales_jsongb"},
      {kNeuralSuffix, "sales_jsonnn"},          {kLogisticSuffix, "sales_jsonlgt"},
      {kRidgeSuffix, "sales_jsonrdg"},          {kLinearSuffix, "sales_jsonlrg"},
      {kLinearGradientSuffix, "sales_jsonlgr"}, {kTreesRegressionSuffix, "sales_jsonbtr"},
      {kTreesTwoClassSuffix, "sales_jsonbtc"},
  };
  for (const Case& c : cases) EXPECT_EQ(ModelName("data/sales.csv", c.suffix), c.model);
}

// Model names are matched by substring: no family's suffix may hold another's.
TEST(Names, NoFamilySuffixHoldsAnother) {
  const std::string_view suffixes[] = {kSymregSuffix, kBoostingSuffix,       kNeuralSuffix,
                                       kLogisticSuffix, kRidgeSuffix,        kLinearSuffix,
                                       kLinearGradientSuffix, kTreesRegressionSuffix, kTreesTwoClassSuffix};
  for (size_t i = 0; i < std::size(suffixes); ++i) {
    for (size_t j = 0; j < std::size(suffixes); ++j) {
      if (i != j) EXPECT_EQ(suffixes[i].find(suffixes[j]), std::string_view::npos) << suffixes[i] << " " << suffixes[j];
    }
  }
}

TEST(Names, RequestNamesThatLeaveTheModelsFolderAreRefused) {
  struct Case {
    const char* name;
    bool safe;
  };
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
  EXPECT_EQ(ModelPath("/srv/m", "sales_jsongp", 0), "/srv/m/sales_jsongp");
  EXPECT_EQ(ModelPath("/srv/m", "sales_jsongp", 2), "/srv/m/deploy/sales_jsongp");
}

}  // namespace
