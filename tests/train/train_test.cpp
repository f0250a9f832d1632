#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "core/files.h"
#include "data/accuracy.h"
#include "families/registry/family_registry.h"
#include "modelfiles/names.h"
#include "predict/record_reader.h"
#include "predict/vantapredict.h"
#include "support/folder_snapshot.h"
#include "support/temp_dir.h"
#include "train/classification.h"
#include "train/extended_competition.h"
#include "train/regression.h"
#include "train/search_allowance.h"
#include "train/target_stats.h"
#include "train/time_budget.h"
#include "train/training_common.h"
#include "train/training_endpoint.h"

namespace {

TEST(Checkprediction, BoundsAndNearness) {
  struct Case { double mp, m, s, expected; };
  constexpr Case cases[] = {
      {80, 50, 10, 50},     // outside the bounds 38..62 and not near either
      {66, 50, 10, 66},     // within 10 % of 62
      {35, 50, 10, 35},     // within 10 % of 38
      {151, 50, 10, 50},    // three times the mean
      {55, 50, 10, 55},     // inside
      {123, -999, 10, -999},  // statistics not read
      {-3, -999, 10, -999},
      // A negative mean no longer collapses every prediction to the mean.
      {-52, -50, 10, -52},
      {-200, -50, 10, -50},
      // A zero mean keeps predictions within the spread.
      {3, 0, 5, 3},
      {40, 0, 5, 0},
      // A mean near zero: everything within the band 0.542 +- 8.28 stands,
      // though three times the mean is only 1.626.
      {5, 0.542, 6.9, 5},
      {8.8, 0.542, 6.9, 8.8},
      {-7, 0.542, 6.9, -7},
      {0, 0.542, 6.9, 0},
      // Outside the band three times the mean still gives the mean, even
      // within 10 % of a bound (9.5 is within 10 % of 8.822).
      {9.5, 0.542, 6.9, 0.542},
      {30, 0.542, 6.9, 0.542},
      // A negative mean near zero: the band -8.78 .. 7.78.
      {-5, -0.5, 6.9, -5},
      {3, -0.5, 6.9, 3},
      {20, -0.5, 6.9, -0.5},
      // A wide band reaching past three times the mean (-70 .. 170).
      {170, 50, 100, 170},
      {160, 50, 100, 160},
      {190, 50, 100, 50},
      // The marker mean replaces even a prediction within its band (-1011 .. -987).
      {-1000, -999, 10, -999},
      {-999, -999, -999, -999},
      {0, -999, -999, -999},
  };
  for (const auto& c : cases) EXPECT_EQ(predict::Checkprediction(c.mp, c.m, c.s), c.expected) << c.mp << " " << c.m;
}

// What a /training request may name, checked before anything is read or written.
TEST(TrainingRequestChecks, DeployModesAndCsvNames) {
  for (const int64_t deploy : {0, 1, 2, 3}) EXPECT_EQ(train::DeployProblem(deploy), std::nullopt) << deploy;
  for (const int64_t deploy : {int64_t{-1}, int64_t{4}, int64_t{7}, int64_t{2147483647}}) {
    EXPECT_EQ(train::DeployProblem(deploy),
              "deploy must be 0 (keep), 1 (local deploy folder), 2 (remote deploy folder) or 3 (remote models "
              "folder), not " + std::to_string(deploy));
  }
  struct Case {
    std::string csvfile;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {"examples/sales.csv", std::nullopt},
      {"/abs/path/my.data.csv", std::nullopt},
      {"odd\\folder/sales.csv", std::nullopt},  // the folder's name names no key
      {"", std::nullopt},                        // left to the training's own "no data" answer
      {"back\\slash.csv", "the base name back\\slash of csvfile holds a backslash, which no algorithm key may hold"},
      {"data/a\\b", "the base name a\\b of csvfile holds a backslash, which no algorithm key may hold"},
      {std::string("sales.csv\0.csv", 14), "csvfile holds a NUL byte, which no file name can hold"},
      {std::string("dir\0/sales.csv", 14), "csvfile holds a NUL byte, which no file name can hold"},
  };
  for (const Case& c : cases) EXPECT_EQ(train::CsvPathProblem(c.csvfile), c.problem) << c.csvfile;
}

TEST(Dispatch, SuffixOrderDiffersBetweenRequestsAndTraining) {
  using families::FamilyByName;
  using families::Order;
  using families::kPredictionOrder;
  EXPECT_EQ(FamilyByName(kPredictionOrder, "sales_jsongp"), &families::kSymreg);
  EXPECT_EQ(FamilyByName(kPredictionOrder, "sales_jsongb"), &families::kBoosting);
  EXPECT_EQ(families::kBoosting.open, families::kSymreg.open);  // one entry serves both
  EXPECT_EQ(FamilyByName(kPredictionOrder, "sales_jsonlgt"), &families::kLogistic);
  EXPECT_EQ(FamilyByName(kPredictionOrder, "sales_jsonrdg"), &families::kRidge);
  EXPECT_EQ(FamilyByName(kPredictionOrder, "sales"), nullptr);
  // A base name that itself holds a suffix: the two orders disagree.
  EXPECT_EQ(FamilyByName(kPredictionOrder, "a_jsonlgr_jsongp"), &families::kSymreg);
  EXPECT_EQ(FamilyByName(families::kTestRowOrder, "a_jsonlgr_jsongp"), &families::kLinearGradient);
  // The trees come last: a base name holding another suffix keeps its family.
  for (Order order : {Order(kPredictionOrder), Order(families::kOptimizerOrder), Order(families::kTestRowOrder)}) {
    EXPECT_EQ(FamilyByName(order, "sales_jsonbtr"), &families::kTreesRegression);
    EXPECT_EQ(FamilyByName(order, "sales_jsonbtc"), &families::kTreesTwoClass);
    EXPECT_EQ(FamilyByName(order, "a_jsonbtr_jsonrdg"), &families::kRidge);
  }
}

// The model names every family stores (its files and the records that name
// them keep these names).
TEST(Dispatch, ModelNamesCarryTheFamilySuffix) {
  using namespace families;
  const std::map<const FamilyEntry*, std::string> expected = {
      {&kSymreg, "sales_jsongp"},          {&kBoosting, "sales_jsongb"},      {&kNeural, "sales_jsonnn"},
      {&kLogistic, "sales_jsonlgt"},       {&kRidge, "sales_jsonrdg"},        {&kLinear, "sales_jsonlrg"},
      {&kLinearGradient, "sales_jsonlgr"}, {&kTreesRegression, "sales_jsonbtr"}, {&kTreesTwoClass, "sales_jsonbtc"},
  };
  ASSERT_EQ(expected.size(), kAllFamilies.size());
  for (const FamilyEntry* family : kAllFamilies) {
    ASSERT_TRUE(expected.count(family)) << family->display_name;
    EXPECT_EQ(modelfiles::ModelName("data/sales.csv", family->suffix), expected.at(family));
  }
}

// Model names are matched by substring: no family's suffix may hold another's.
TEST(Dispatch, NoFamilySuffixHoldsAnother) {
  for (const families::FamilyEntry* one : families::kAllFamilies) {
    for (const families::FamilyEntry* other : families::kAllFamilies) {
      if (one != other) {
        EXPECT_EQ(std::string_view(one->suffix).find(other->suffix), std::string_view::npos)
            << one->suffix << " " << other->suffix;
      }
    }
  }
}

// A family added to the registry but left out of an order would never be
// predicted (or trained, or chosen); one listed twice hides a mistake.
// The classification families learn rows of two or more inputs scaled to unit
// length, one-input rows as they are; the orchestrator scales them once for both.
TEST(Dispatch, ClassifierRowsAreScaledForSeveralColumnsButNotOne) {
  base::Dataset two;
  two.XTrain = {{3, 4}, {6, 8}, {1, 2}};
  two.XTest = {{5, 12}};
  families::ScaleForClassifiers(two);
  for (const auto* rows : {&two.XTrain, &two.XTest}) {
    for (const auto& row : *rows) EXPECT_NEAR(std::hypot(row[0], row[1]), 1, 1e-12);
  }
  EXPECT_NEAR(two.XTrain[0][0], 0.6, 1e-12);

  base::Dataset one;
  one.XTrain = {{3}, {-7}};
  one.XTest = {{2}};
  families::ScaleForClassifiers(one);
  EXPECT_EQ(one.XTrain, (base::Rows{{3}, {-7}}));
  EXPECT_EQ(one.XTest, (base::Rows{{2}}));
}

TEST(Dispatch, EveryOrderHoldsItsFamiliesOnce) {
  using namespace families;
  const std::vector<const FamilyEntry*> all = {&kLinearGradient, &kLinear,  &kSymreg,          &kBoosting,     &kRidge,
                                               &kLogistic,       &kNeural,  &kTreesRegression, &kTreesTwoClass};
  const std::vector<const FamilyEntry*> regression = {&kLinearGradient, &kLinear, &kSymreg, &kBoosting, &kRidge};
  const std::vector<const FamilyEntry*> classification = {&kLogistic, &kNeural};
  struct Case {
    const char* name;
    Order order;
    const std::vector<const FamilyEntry*>& expected;
  };
  const Case cases[] = {
      {"prediction", kPredictionOrder, all},           {"optimizer", kOptimizerOrder, all},
      {"test rows", kTestRowOrder, all},               {"regression runs", kRegressionRunOrder, regression},
      {"regression ties", kRegressionTieOrder, regression},
      {"classification runs", kClassificationRunOrder, classification},
      {"classification ties", kClassificationTieOrder, classification},
      // The shared family tests run over this one.
      {"every family", kAllFamilies, all},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(std::vector<const FamilyEntry*>(c.order.begin(), c.order.end()),
                testing::UnorderedElementsAreArray(c.expected))
        << c.name;
  }
}

// The deviation divides by the number of values, not by one less: for 1, 2, 4 the squared
// distances from 7/3 sum to 4.667, a third of that is 1.556, and its root is 1.247. Dividing by
// two would give 1.528.
TEST(TargetStats, WritesThreeDecimalsAndReturnsTheExactValue) {
  testsupport::TempDir dir;
  core::LogSink log;
  double mean = train::StoreYMean({1, 2, 4}, "k_json", log, -999, dir.path().string());
  EXPECT_EQ(mean, 7.0 / 3.0);
  EXPECT_EQ(testsupport::ReadText(dir.File("k_json_.ymean")), "2.333");
  double std = train::StoreYStd({1, 2, 4}, "k_json", log, -999, dir.path().string());
  EXPECT_NEAR(std, 1.247219128924647, 1e-15);
  EXPECT_EQ(testsupport::ReadText(dir.File("k_json_.ystd")), "1.247");
  // When the folder does not exist the answer is -999, neither the mean of 1 nor the 7 passed in.
  EXPECT_EQ(train::StoreYMean({1}, "k_json", log, 7, dir.File("missing-folder")), -999);
}

TEST(Runallxp, MissingDependentColumnFailsWithNoData) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir.File("d.csv"), "Date,a,y\n1,1,2\n2,2,4\n3,3,6\n4,4,8\n");
  train::TrainingRequest request;
  request.filename = dir.File("d.csv");
  request.depvar = "nosuch";
  request.modelsfolder = dir.path().string();
  train::TrainingOutcome outcome = train::Runallxp(request);
  ASSERT_FALSE(outcome.error.ok());
  EXPECT_EQ(outcome.error.message(), "No data - check if dependent variable exists.");
  EXPECT_EQ(outcome.text, "ERROR No data.  Check if you have correct dependent variable specified.");
  // For the same request this entry returns empty text and no key, where Runallxp puts an ERROR
  // line in the text.
  outcome = train::doallxptraining(request);
  EXPECT_EQ(outcome.text, "");
  EXPECT_EQ(outcome.algokey, "");
}

TEST(TrainingEntries, ModelrunsOutsideOneToTenThousandChangeNothing) {
  struct Case {
    // Sixty-four bits wide, so that 99999999999 reaches the check intact and appears unchanged in
    // the message.
    int64_t modelruns;
    const char* error;
  } cases[] = {
      {0, "modelruns must be between 1 and 10000, not 0"},
      {-3, "modelruns must be between 1 and 10000, not -3"},
      {10001, "modelruns must be between 1 and 10000, not 10001"},
      {2147483647, "modelruns must be between 1 and 10000, not 2147483647"},
      {99999999999, "modelruns must be between 1 and 10000, not 99999999999"},
  };
  testsupport::TempDir dir;
  // The data is usable, with y twice a, so the run count is what gets the request refused.
  testsupport::WriteText(dir.File("d.csv"), "Date,a,y\n1,1,2\n2,2,4\n3,3,6\n4,4,8\n5,5,10\n");
  // Every file below the folder with its content, and whether a database exists.
  auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      // Folders are recorded too, marked with a slash, so even an empty one left behind would show
      // up as a difference.
      files[entry.path().string()] = entry.is_regular_file() ? testsupport::ReadText(entry.path().string()) : "/";
    }
    // The database path is relative to the working directory, outside the temporary folder, so the
    // walk above cannot see it.
    files["tarn.db exists"] = core::FileExists("tarn.db") ? "yes" : "no";
    return files;
  };
  const auto before = snapshot();
  for (const Case& c : cases) {
    train::TrainingRequest request;
    request.filename = dir.File("d.csv");
    request.depvar = "y";
    request.modelsfolder = dir.path().string();
    request.modelruns = c.modelruns;
    for (auto entry : {train::doallxptraining, train::dotraininglogistic}) {
      const train::TrainingOutcome outcome = entry(request);
      EXPECT_EQ(outcome.error.message(), c.error);
      EXPECT_EQ(outcome.text, "");
    }
  }
  EXPECT_EQ(snapshot(), before);
}

// The whole text is compared, which fixes the field order, the defaults of unset fields such as 25
// model runs, the escaped angle brackets and the closing newline.
TEST(TrainingEndpoint, EchoLeavesOutTheTunerAndEscapes) {
  train::Training request;
  request.Filename = "a<b>.csv";
  request.Depvar = "y";
  request.modelsearchtuner = 150;
  EXPECT_EQ(train::TrainingEcho(request),
            "{\"Filename\":\"a\\u003cb\\u003e.csv\",\"Depvar\":\"y\",\"Modelruns\":25,\"Classify\":0,\"Deploy\":0,"
            "\"Tarnremotepath\":\"\",\"Credsfile\":\"\"}\n");
}

TEST(Vantapredict, UnsafeOrUnknownKeysAnswerEmptyAndTouchNothing) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "models");
  // A record beside the models folder must never be read through "../".
  testsupport::WriteText(dir.File("x_json_.info"), "{\"Algo\":\"x_jsonlrg\"}");
  testsupport::WriteText(dir.File("x_json_.ymean"), "1.000");
  testsupport::WriteText(dir.File("x_json_.ystd"), "1.000");
  const auto before = testsupport::FolderSnapshot(dir.path());
  // From inside models, the first key would lead to the real record written above. The last is
  // well formed but has no record, and gets the same empty answer.
  for (const char* key : {"../x_json", "..", "a/b", "a\\b", "nosuch_json"}) {
    for (const char* islogistic : {"0", ""}) {
      predict::Vantapredict request;
      request.Algokey = key;
      request.Inputdata = "1,2";
      request.Islogistic = islogistic;
      request.Fullpathtomodels = dir.File("models");
      EXPECT_EQ(predict::RunVantapredict(request, "train-test-passphrase"), "") << key;
    }
  }
  // Called directly, the record reader must refuse the key by itself, without relying on
  // RunVantapredict.
  auto info = predict::Readinfoalgovanta("../x_json", 0, -999, dir.File("models"), "0");
  EXPECT_FALSE(info.error.ok());
  EXPECT_TRUE(info.model_name.empty());
  EXPECT_EQ(testsupport::FolderSnapshot(dir.path()), before);
}

TEST(Vantapredict, PrintsInputAndFieldNamesBelowOpenLabels) {
  predict::Vantapredict request;
  request.Algokey = "nosuch_json";
  request.Inputdata = "1,2";
  request.Fieldnames = "a,b";
  testsupport::TempDir dir;
  request.Fullpathtomodels = dir.File("models");
  // The setting outlives this test, so it is cleared at the end. The checks in between are EXPECT,
  // not ASSERT, so a failure still reaches that line.
  console::SetDebugSetting("1");
  testing::internal::CaptureStdout();
  // The key has no record and the answer is ignored: the input lines must be printed even for a
  // request that fails.
  predict::RunVantapredict(request, "train-test-passphrase");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::HasSubstr("] INFO [vantapredict Inputdata=\n1,2\n")) << out;
  EXPECT_THAT(out, testing::HasSubstr("] INFO [vantapredict Fieldnames=\na,b\n")) << out;
  console::SetDebugSetting("");
}

// Statistics come back as the text stored in their files, "50.000" rather than a number.
TEST(Readinfoalgovanta, ReadsRecordAndStatistics) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir.File("k_json_.info"),
                         R"({"Algo":"k_jsonlrg","DependentVariable":"y","Filename":"d/k.csv"})");
  testsupport::WriteText(dir.File("k_json_.ymean"), "50.000");
  testsupport::WriteText(dir.File("k_json_.ystd"), "10.000");
  auto info = predict::Readinfoalgovanta("k_json", 0, -999, dir.path().string(), "0");
  ASSERT_TRUE(info.error.ok()) << info.error.message();
  EXPECT_EQ(info.model_name, "k_jsonlrg");
  EXPECT_EQ(info.ymean, "50.000");
  EXPECT_EQ(info.ystd, "10.000");
  EXPECT_EQ(info.depvar, "y");
  EXPECT_EQ(info.filename, "d/k.csv");
  // Without islogistic "0" the statistics are not read (nor needed).
  std::filesystem::remove(dir.File("k_json_.ymean"));
  info = predict::Readinfoalgovanta("k_json", 0, -999, dir.path().string(), "");
  EXPECT_TRUE(info.error.ok());
  EXPECT_TRUE(info.ymean.empty());
  // A record without a text Algo is an error.
  testsupport::WriteText(dir.File("k_json_.info"), R"({"Algo":5})");
  // Islogistic is empty here, so the mean file removed above cannot be the cause of the error;
  // only the numeric Algo can.
  EXPECT_FALSE(predict::Readinfoalgovanta("k_json", 0, -999, dir.path().string(), "").error.ok());
}

}  // namespace

namespace {

TEST(FamilySet, TheRequestOverridesTheSettingAndOtherValuesAreErrors) {
  struct Case {
    const char* requested;
    const char* setting;
    std::optional<train::FamilySet> chosen;  // nullopt: an error
  };
  const Case cases[] = {
      {"", "", train::FamilySet::kSpec},         {"", "all", train::FamilySet::kAll},
      {"spec", "all", train::FamilySet::kSpec},  {"all", "spec", train::FamilySet::kAll},
      {"ALL", "", std::nullopt},                 {"", "both", std::nullopt},
      {"all ", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const core::Result<train::FamilySet> chosen = train::ChosenFamilySet(c.requested, c.setting);
    EXPECT_EQ(chosen.ok(), c.chosen.has_value()) << c.requested << "|" << c.setting;
    if (chosen.ok() && c.chosen) {
      EXPECT_EQ(*chosen, *c.chosen) << c.requested << "|" << c.setting;
    }
  }
  EXPECT_EQ(train::ParseFamilySet("every").message(), "families must be spec or all, not \"every\"");
}

TEST(TimeBudget, TheRequestOverridesTheSettingAndOnlyPlainSecondsAreAccepted) {
  struct Case {
    const char* requested;
    const char* setting;
    bool ok;
    std::optional<double> seconds;  // when ok
  };
  const Case cases[] = {
      {"", "", true, std::nullopt},   {"", "2.5", true, 2.5},       {"0", "9", true, 0.0},
      {".5", "", true, 0.5},          {"31536000", "", true, 31536000.0}, {"7.", "abc", true, 7.0},
      {"-1", "", false, {}},          {"", "-0.5", false, {}},      {"1e3", "", false, {}},
      {"inf", "", false, {}},         {"nan", "", false, {}},       {" 1", "", false, {}},
      {"+1", "", false, {}},          {"1.2.3", "", false, {}},     {"31536000.5", "", false, {}},
  };
  for (const Case& c : cases) {
    const core::Result<std::optional<double>> chosen = train::ChosenMaxSeconds(c.requested, c.setting);
    ASSERT_EQ(chosen.ok(), c.ok) << c.requested << "|" << c.setting;
    if (c.ok) {
      EXPECT_EQ(*chosen, c.seconds) << c.requested << "|" << c.setting;
    }
  }
  EXPECT_EQ(train::ParseMaxSeconds("-1").message(),
            "maxseconds must be a number of seconds from 0 to 31536000, not \"-1\"");
  EXPECT_FALSE(train::DeadlineFromNow(std::nullopt).has_value());
}

// The first candidate always starts; a later one only before the deadline;
// the candidates that never started are dropped in the order drawn.
TEST(TimeBudget, ACandidateBudgetStartsLaterCandidatesOnlyBeforeTheDeadline) {
  const auto now = familyio::BudgetClock::now();
  familyio::CandidateBudget spent(now, 4);
  EXPECT_TRUE(spent.Start(0));
  EXPECT_FALSE(spent.Start(1));
  EXPECT_FALSE(spent.Start(3));
  EXPECT_EQ(spent.TriedCount(), 1);
  std::vector<int> drawn = {10, 11, 12, 13};
  spent.KeepTried(drawn);
  EXPECT_EQ(drawn, std::vector<int>({10}));

  familyio::CandidateBudget open(now + std::chrono::hours(24 * 365), 3);
  familyio::CandidateBudget none(std::nullopt, 3);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(open.Start(k));
    EXPECT_TRUE(none.Start(k));
  }
  EXPECT_EQ(open.TriedCount(), 3);
  EXPECT_EQ(none.TriedCount(), 3);
}

// The extended competition's searches learn evenly spaced rows, the same
// rows in every view of the dataset; a dataset within the allowance is kept.
TEST(SearchAllowance, ASampleTakesEvenlySpacedRowsInEveryView) {
  base::Dataset data;
  for (int r = 0; r < 16; ++r) {
    const std::vector<double> row = {double(r), 100.0 + r};
    data.y.push_back(1000 + r);
    data.thedates.push_back("d" + std::to_string(r));
    (r < 12 ? data.XTrain : data.XTest).push_back(row);
    (r < 12 ? data.YTrain : data.YTest).push_back(1000 + r);
  }
  data.labels = {"a", "b"};
  for (const base::RowMatrix* rows : {&data.XTrain, &data.XTest}) {
    base::Columns& columns = rows == &data.XTrain ? data.xcols : data.xtestcols;
    columns.assign(2, {});
    for (const auto& row : *rows) {
      columns[0].push_back(row[0]);
      columns[1].push_back(row[1]);
    }
  }
  const base::Dataset sample = train::SampleRows(data, 3);
  EXPECT_EQ(sample.XTrain, base::Rows({{0, 100}, {4, 104}, {8, 108}}));
  EXPECT_EQ(sample.YTrain, std::vector<double>({1000, 1004, 1008}));
  EXPECT_EQ(sample.xcols, base::Columns({{0, 4, 8}, {100, 104, 108}}));
  EXPECT_EQ(sample.XTest, base::Rows({{12, 112}, {13, 113}, {14, 114}}));
  EXPECT_EQ(sample.YTest, std::vector<double>({1012, 1013, 1014}));
  EXPECT_EQ(sample.xtestcols, base::Columns({{12, 13, 14}, {112, 113, 114}}));
  EXPECT_EQ(sample.y, std::vector<double>({1000, 1004, 1008, 1012, 1013, 1014}));
  EXPECT_EQ(sample.XTrain.size() + sample.XTest.size(), 6u);
  EXPECT_EQ(sample.thedates, std::vector<std::string>({"d0", "d4", "d8", "d12", "d13", "d14"}));
  EXPECT_EQ(sample.labels, data.labels);

  const base::Dataset whole = train::SampleRows(data, 12);
  EXPECT_EQ(whole.XTrain, data.XTrain);
  EXPECT_EQ(whole.XTest, data.XTest);
  EXPECT_EQ(whole.thedates, data.thedates);
}

// Fewer configurations for the costly searches (the network more while it
// stays cheap), the network's epochs for the rows it learns, the trees' and ridge's
// configurations for the rows they learn; the other lines keep modelruns.
TEST(SearchAllowance, TheCostlySearchesGetFewerConfigurations) {
  base::Dataset rows;  // 1 000 rows of 30 inputs
  rows.XTrain.assign(750, std::vector<double>(30, 0));
  rows.XTest.assign(250, std::vector<double>(30, 0));
  base::Dataset small;  // 150 rows of 4 inputs: a cheap network
  small.XTrain.assign(112, std::vector<double>(4, 0));
  small.XTest.assign(38, std::vector<double>(4, 0));
  base::Dataset many;
  many.XTrain.assign(200000, std::vector<double>(2, 0));
  base::Dataset more;  // ridge: fewer penalties past 40 000 training rows
  more.XTrain.assign(50000, std::vector<double>(1, 0));
  const familyio::FitArgs args{.modelruns = 25};
  struct Case {
    const families::FamilyEntry* family;
    const base::Dataset* rows;
    int modelruns;
    int epochs;
    int logistic_steps = 0;  // the logistic learner alone fits to convergence
  };
  const Case cases[] = {
      {&families::kSymreg, &rows, 1, 0},           {&families::kBoosting, &rows, 1, 0},
      {&families::kLogistic, &rows, 5, 0, train::kLogisticSteps},
      {&families::kNeural, &rows, 4, 266},
      {&families::kNeural, &small, 22, 1785},      {&families::kNeural, &many, 4, 100},
      {&families::kLinearGradient, &rows, 25, 0},  {&families::kLinear, &rows, 25, 0},
      {&families::kRidge, &rows, 25, 0},           {&families::kTreesRegression, &rows, 25, 0},
      {&families::kTreesTwoClass, &many, 5, 0},   {&families::kRidge, &more, 20, 0},
      {&families::kRidge, &many, 5, 0},           {&families::kTreesRegression, &more, 20, 0},
  };
  for (const Case& c : cases) {
    const familyio::FitArgs given = train::ExtendedArgs(c.family, args, *c.rows);
    EXPECT_EQ(given.modelruns, c.modelruns) << c.family->display_name << " " << c.rows->XTrain.size();
    EXPECT_EQ(given.epochs, c.epochs) << c.family->display_name << " " << c.rows->XTrain.size();
    EXPECT_EQ(given.logistic_steps, c.logistic_steps) << c.family->display_name;
    EXPECT_EQ(given.logistic_rows_as_given, c.logistic_steps > 0) << c.family->display_name;
    const bool network = c.family == &families::kNeural;
    EXPECT_EQ(given.network_full_width, network ? train::kNetworkFullWidth : 0) << c.family->display_name;
    EXPECT_EQ(given.network_min_epochs, network ? train::kNetworkMinEpochs : 0) << c.family->display_name;
  }
  EXPECT_EQ(train::ExtendedArgs(&families::kNeural, {.modelruns = 2}, rows).modelruns, 2);
  EXPECT_TRUE(train::LearnsASample(&families::kLinearGradient));
  EXPECT_FALSE(train::LearnsASample(&families::kLinear));
  EXPECT_FALSE(train::LearnsASample(&families::kTreesRegression));
}

// The logistic learner on a wide file learns fewer rows than the common
// sample; the others learn the common sample or every row.
TEST(SearchAllowance, TheLogisticLearnerOnAWideFileLearnsASmallerSample) {
  base::Dataset wide;  // 64 inputs: 2 000 000 / 65² = 473 rows
  wide.XTrain.assign(1300, std::vector<double>(64, 1));
  wide.YTrain.assign(1300, 1);
  wide.XTest.assign(500, std::vector<double>(64, 1));
  wide.YTest.assign(500, 0);
  const base::Dataset sample = train::SampleRows(wide, train::kSearchRows);
  std::optional<base::Dataset> own;
  EXPECT_EQ(train::ExtendedRows(&families::kLogistic, wide, sample, own).XTrain.size(), 473u);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->XTest.size(), 473u);
  std::optional<base::Dataset> none;
  EXPECT_EQ(&train::ExtendedRows(&families::kNeural, wide, sample, none), &sample);
  EXPECT_EQ(&train::ExtendedRows(&families::kLinear, wide, sample, none), &wide);
  EXPECT_FALSE(none.has_value());
  // Ridge learns its own sample, of more rows than the common one.
  base::Dataset tall;
  tall.XTrain.assign(train::kRidgeRows + 500, std::vector<double>(1, 1));
  tall.YTrain.assign(train::kRidgeRows + 500, 1);
  tall.XTest.assign(300, std::vector<double>(1, 1));
  tall.YTest.assign(300, 0);
  std::optional<base::Dataset> ridge;
  EXPECT_EQ(train::ExtendedRows(&families::kRidge, tall, sample, ridge).XTrain.size(), train::kRidgeRows);
  ASSERT_TRUE(ridge.has_value());
  EXPECT_EQ(ridge->XTest.size(), 300u);
}

// The extended orders are the standard ones with the trees appended: the
// standard families keep their places, and the trees win ties last.
TEST(FamilySet, TheExtendedOrdersAppendTheTrees) {
  using families::Order;
  struct Case {
    Order spec, all;
    const families::FamilyEntry* trees;
  };
  const Case cases[] = {
      {train::RegressionRunOrder(train::FamilySet::kSpec), train::RegressionRunOrder(train::FamilySet::kAll),
       &families::kTreesRegression},
      {train::RegressionTieOrder(train::FamilySet::kSpec), train::RegressionTieOrder(train::FamilySet::kAll),
       &families::kTreesRegression},
      {train::ClassificationRunOrder(train::FamilySet::kSpec), train::ClassificationRunOrder(train::FamilySet::kAll),
       &families::kTreesTwoClass},
      {train::ClassificationTieOrder(train::FamilySet::kSpec), train::ClassificationTieOrder(train::FamilySet::kAll),
       &families::kTreesTwoClass},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.all.size(), c.spec.size() + 1);
    EXPECT_TRUE(std::equal(c.spec.begin(), c.spec.end(), c.all.begin()));
    EXPECT_EQ(c.all.back(), c.trees);
  }
  EXPECT_EQ(train::RegressionRunOrder(train::FamilySet::kSpec).data(), families::kRegressionRunOrder.data());
  EXPECT_EQ(train::ClassificationTieOrder(train::FamilySet::kSpec).data(), families::kClassificationTieOrder.data());
}

}  // namespace

namespace {

// Two stand-in families whose stored models answer fixed predictions of the
// three test rows: one exact on two rows and 300 % off on the third, one 30 %
// off on every row. The forecast accuracy leaves the failed row out and
// prefers the first (1 against 0.7); the extended competition counts it 0
// and prefers the second (2/3 against 0.7).
std::vector<double> PredictionsOf(const std::string& model) {
  return model == "fails_one" ? std::vector<double>{10, 20, 40} : std::vector<double>{7, 14, 7};
}
core::Result<familyio::Predictor> OpenFixed(const familyio::ModelRef& ref) {
  auto row = std::make_shared<size_t>(0);
  const std::vector<double> answers = PredictionsOf(ref.model_name);
  return familyio::Predictor([row, answers](const std::vector<double>&) -> algoutils::PredictionResult {
    return {core::Status::Ok(), answers[(*row)++ % answers.size()]};
  });
}
constexpr families::FamilyEntry Fixed(const char* suffix) {
  return {.suffix = suffix,
          .display_name = suffix,
          .skipped = "",
          .predict_error = "",
          .answers = families::Answers::kValue,
          .echoes_predict_error = false,
          .train = nullptr,
          .open = OpenFixed};
}
constexpr families::FamilyEntry kFailsOne = Fixed("_a");
constexpr families::FamilyEntry kSteady = Fixed("_b");

train::Standing StandingOf(const families::FamilyEntry* family, std::string model_name, std::string error = "") {
  train::Standing standing;
  standing.family = family;
  standing.model_name = std::move(model_name);
  standing.error = std::move(error);
  return standing;
}

TEST(ExtendedCompetition, AFamilyCannotWinByFailingOnTheHardestRows) {
  const std::vector<double> ytest = {10, 20, 10};
  const base::Rows xtest = {{1}, {2}, {3}};
  EXPECT_GT(algoutils::Forecastaccuracy(ytest, PredictionsOf("fails_one"), 0.8),
            algoutils::Forecastaccuracy(ytest, PredictionsOf("steady"), 0.8));

  std::vector<train::Standing> standings = {StandingOf(&kFailsOne, "fails_one"), StandingOf(&kSteady, "steady"),
                                            StandingOf(&families::kRidge, "", "it failed")};
  train::ScoreRegression(standings, xtest, ytest, {});
  EXPECT_DOUBLE_EQ(standings[0].score, 2.0 / 3);
  EXPECT_DOUBLE_EQ(standings[1].score, 0.7);
  EXPECT_DOUBLE_EQ(standings[0].regression->counted_share, 2.0 / 3);
  EXPECT_FALSE(standings[2].scored);
  EXPECT_EQ(standings[2].error, "it failed");
  const std::array<const families::FamilyEntry*, 3> ties = {&kFailsOne, &kSteady, &families::kRidge};
  const families::FamilyEntry* winner = train::Winner(ties, [&](const families::FamilyEntry* family) {
    return train::CompetingScore(standings, family, -9999999999.0);
  });
  EXPECT_EQ(winner, &kSteady);
}

}  // namespace
