// The whole optimisation and the endpoint logic, with a fake model family
// whose predictions are y = 3a + 2b + 7.
#include "optimize/dooptimize.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>

#include "core/json.h"
#include "db/tarndb.h"
#include "families/linearregression/coefficient_file.h"
#include "modelfiles/names.h"
#include "optimize/tarnoptimizer.h"
#include "optimize/training_stats.h"
#include "support/temp_dir.h"

namespace tarnoptimize {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

double Linear(const std::string& inputs) {
  double a = 0, b = 0;
  std::sscanf(inputs.c_str(), "%lf,%lf", &a, &b);
  return 3 * a + 2 * b + 7;
}

// Lists the member names in iteration order, so that ElementsAre checks the order in the answer as
// well as the names.
std::vector<std::string> Keys(const core::json::Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Each test runs inside its own temporary folder, which becomes the working directory. The
// relative paths "./models", "lin.csv", "tarn.db" and "tarnlogs" therefore all land there, and the
// tests do not see each other's files.
class OptimizeTest : public testing::Test {
 public:
  OptimizeTest() : cwd_(dir_.path()) {
    std::filesystem::create_directories(dir_.path() / "models");
    std::filesystem::create_directories(dir_.path() / "tarnlogs");
    // a in 1 .. 10, b in 2 .. 5; y is the exact linear model, placed between
    // the inputs so the dependent column is not the last one.
    std::string csv = "id,a,Y,b\n";
    int row = 0;
    // Forty rows, from a = 1, b = 2 with y = 14 up to a = 10, b = 5 with y = 47. The model is
    // linear with positive slopes, so the minimum and the maximum lie in opposite corners of the
    // range, where the tests expect them.
    for (int a = 1; a <= 10; ++a) {
      for (int b = 2; b <= 5; ++b) csv += "r" + std::to_string(row++) + "," + std::to_string(a) + "," +
                                           std::to_string(3 * a + 2 * b + 7) + "," + std::to_string(b) + "\n";
    }
    testsupport::WriteText(dir_.File("lin.csv"), csv);
  }

  // A record file for key naming model, dependent variable and training file;
  // target mean 30 and spread 20 leave every prediction of the fake model
  // (14 .. 47) unchanged by the plausibility check.
  void WriteModel(const std::string& key, const std::string& model, const std::string& depvar = "y",
                  const std::string& file = "lin.csv", bool statistics = true) {
    core::json::Json record;
    record["Algokey"] = key;
    record["Algo"] = model;
    record["DependentVariable"] = depvar;
    record["Filename"] = file;
    testsupport::WriteText(dir_.File("models/" + key + "_.info"), core::json::Marshal(record));
    if (statistics) {
      testsupport::WriteText(dir_.File("models/" + key + "_.ymean"), "30.000");
      testsupport::WriteText(dir_.File("models/" + key + "_.ystd"), "20.000");
    }
  }

  // The default constraint text "Best" sets no limits of its own, so the search covers the range
  // found in the training data.
  predict::Vantapredict Request(const std::string& key, const std::string& constraints = "Best") {
    predict::Vantapredict request = OptimizerRequestDefaults();
    request.Algokey = key;
    request.Inputdata = constraints;
    return request;
  }

  // Builds a factory that records what it was asked for and a predictor that counts its calls.
  // Both capture the fixture by pointer and so must not outlive it. predictions_ is atomic, so
  // predictions may run on several threads, but the other fields are plain and need the factory
  // itself to run on one thread.
  PredictorFactory LinearFamily() {
    return [this](const families::FamilyEntry& family, const std::string& model, int, const std::string& folder) {
      ++factory_calls_;
      seen_family_ = &family;
      seen_model_ = model;
      seen_folder_ = folder;
      return RowPredictor([this](const std::string& inputs) -> algoutils::PredictionResult {
        ++predictions_;
        return {core::Status::Ok(), Linear(inputs)};
      });
    };
  }

  // Declared before cwd_, whose constructor takes its path. Members are destroyed in reverse
  // order, so cwd_ goes before the folder does.
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_;
  int factory_calls_ = 0;
  std::atomic<int> predictions_{0};
  const families::FamilyEntry* seen_family_ = nullptr;
  std::string seen_model_, seen_folder_;
};

struct Optimum {
  double objective = 0, a = 0, b = 0;
  core::json::Json answer;
};

// Relies on the answer listing a first and b second, each as an object with a single member. An
// empty body is not JSON and makes the parse throw.
Optimum Parse(const std::string& body) {
  Optimum o;
  o.answer = core::json::Json::parse(body);
  const auto& values = o.answer["OptimizedValues"];
  o.objective = values["ObjectiveFunctionValue"].get<double>();
  o.a = values["OptimalValues"][0]["a"].get<double>();
  o.b = values["OptimalValues"][1]["b"].get<double>();
  return o;
}

TEST_F(OptimizeTest, RequestDefaults) {
  predict::Vantapredict r = OptimizerRequestDefaults();
  EXPECT_EQ(r.Ismin, 1);
  EXPECT_EQ(r.Stretch, 0);
  EXPECT_EQ(r.A1constype, 1);
  EXPECT_EQ(r.Timeout, 120);
  EXPECT_EQ(r.Usedeploy, 0);
  EXPECT_EQ(r.Epsilon, 10);
  EXPECT_EQ(r.Topicid, -999);
  EXPECT_EQ(r.Fullpathtomodels, "./models");
  EXPECT_EQ(r.Algokey, "");
  EXPECT_EQ(r.Inputdata, "");
  EXPECT_EQ(r.Identifier, "");
}

TEST_F(OptimizeTest, KeyAndConstraintsAreRequired) {
  WriteModel("lin_json", "lin_jsonlrg");
  struct Case {
    const char* key;
    const char* constraints;
  };
  // In the last case "%zz" is not a valid escape, so a constraint list that cannot be decoded is
  // answered like a missing one.
  const Case cases[] = {{"", "Best"}, {"lin_json", ""}, {"", ""}, {"lin_json", "a:1:2%2Cb:%zz"}};
  for (const Case& c : cases) {
    EXPECT_EQ(tarnoptimizer(Request(c.key, c.constraints), "h", LinearFamily()),
              R"({"ERROR":"Must enter algokey and inputdata"})")
        << c.key << " " << c.constraints;
  }
  EXPECT_EQ(predictions_, 0);
  // Each request logs its start, also those refused.
  std::string log = testsupport::ReadText(dir_.File("tarnlogs/tarnlogs.txt"));
  // Counts the start lines without overlap; four requests were sent, hence four are expected.
  size_t started = 0;
  for (size_t at = log.find("TARN optimize started"); at != std::string::npos;
       at = log.find("TARN optimize started", at + 1))
    ++started;
  EXPECT_EQ(started, 4u);
}

TEST_F(OptimizeTest, MinimisationFindsTheLowerCorner) {
  WriteModel("lin_json", "lin_jsonlrg");
  std::string body = tarnoptimizer(Request("lin_json"), "edge-1:8000", LinearFamily());
  ASSERT_FALSE(body.empty());
  Optimum o = Parse(body);
  EXPECT_GE(o.a, 1);
  EXPECT_LT(o.a, 1.05);
  EXPECT_GE(o.b, 2);
  EXPECT_LT(o.b, 2.05);
  // The tolerance of 0.0006 covers the rounding of the objective, at most 0.0005. It also demands
  // that the answered a and b are the very inputs that were predicted: rounding them afterwards
  // could shift 3a + 2b by up to 0.0015 + 0.001 = 0.0025.
  EXPECT_NEAR(o.objective, Linear(fmt::format("{},{}", o.a, o.b)), 0.0006);
  EXPECT_EQ(o.answer["OptimizedValues"]["Objective"], "Minimization");
  EXPECT_EQ(o.answer["OptimizedValues"]["Model"], "lin_json");
  EXPECT_EQ(o.answer["OptimizedValues"]["DependentVariable"], "y");
  EXPECT_EQ(factory_calls_, 1);  // one predictor for the whole request
  // The family follows from the end of the model name, here "lrg", and is compared by address with
  // the shared table entry.
  EXPECT_EQ(seen_family_, &families::kLinear);
  EXPECT_EQ(seen_model_, "lin_jsonlrg");
  EXPECT_EQ(seen_folder_, "./models");
  // Each candidate of both stages is predicted exactly once, with no extra call for the final
  // answer.
  EXPECT_EQ(predictions_, kFirstStageCandidates + kRefinementCandidates);
}

TEST_F(OptimizeTest, MaximisationFindsTheUpperCornerAndNamesNoModel) {
  WriteModel("lin_json", "lin_jsonlrg");
  predict::Vantapredict request = Request("lin_json");
  request.Ismin = 0;
  Optimum o = Parse(tarnoptimizer(request, "h", LinearFamily()));
  // A best a near 10 gives a refinement band of about 9 .. 11, which is cut at 10, so the answer
  // may come close to the bound but not pass it.
  EXPECT_GT(o.a, 9.95);
  EXPECT_LE(o.a, 10);
  EXPECT_GT(o.b, 4.95);
  EXPECT_LE(o.b, 5);
  EXPECT_EQ(o.answer["OptimizedValues"]["Objective"], "Maximization");
  // A maximising answer leaves out "Model", which the minimising one carries after
  // "DependentVariable".
  EXPECT_THAT(Keys(o.answer["OptimizedValues"]),
              ElementsAre("Objective", "ObjectiveFunctionValue", "DependentVariable", "OptimalValues"));
}

// The plausibility check answers the target mean in place of an implausible
// prediction. Where every real prediction lies below the mean (maximising) or
// above it (minimising), a scored mean would win at a point the model predicts
// something else for: the answer must be a real prediction at its inputs.
TEST_F(OptimizeTest, PredictionsReplacedByTheMeanNeverWin) {
  struct Case {
    const char* name;
    const char* mean;
    const char* constraints;
    int ismin;
  };
  const Case cases[] = {
      // Spread 5 around 40 keeps predictions from 30.6 up; with a below 7, y stays below 38.
      {"maximising below the mean", "40.000", "a:1:7", 0},
      // Spread 5 around 20 keeps predictions up to 28.6; with a from 4, y is 23 or more.
      {"minimising above the mean", "20.000", "a:4:10", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the default statistics of 30 and 20 as well, so the case's own mean and spread have
    // to be written after it.
    WriteModel("lin_json", "lin_jsonlrg");
    testsupport::WriteText(dir_.File("models/lin_json_.ymean"), c.mean);
    testsupport::WriteText(dir_.File("models/lin_json_.ystd"), "5.000");
    predict::Vantapredict request = Request("lin_json", c.constraints);
    request.Ismin = c.ismin;
    const std::string body = tarnoptimizer(request, "h", LinearFamily());
    ASSERT_FALSE(body.empty());
    const Optimum o = Parse(body);
    // A winning mean would show here. When maximising, the answer would read 40 while the formula
    // gives at most 3*7 + 2*5 + 7 = 38 at the answered inputs; when minimising, it would read 20
    // against at least 3*4 + 2*2 + 7 = 23.
    EXPECT_NEAR(o.objective, Linear(fmt::format("{},{}", o.a, o.b)), 0.0006);
  }

  // Every prediction replaced: no point is left to answer with.
  WriteModel("lin_json", "lin_jsonlrg");
  // The predictions run from 14 to 47, far outside a spread of 1 around 100, so each of them is
  // replaced.
  testsupport::WriteText(dir_.File("models/lin_json_.ymean"), "100.000");
  testsupport::WriteText(dir_.File("models/lin_json_.ystd"), "1.000");
  const OptimizeOutcome none = Dooptimize(Request("lin_json"), "h", LinearFamily());
  EXPECT_EQ(none.body, "");
  EXPECT_THAT(none.streamlog, HasSubstr("Dooptimize - Empty prediction array"));
}

TEST_F(OptimizeTest, RefinedAnswerHonoursTheCallersBounds) {
  WriteModel("lin_json", "lin_jsonlrg");
  // Each entry is name:min:max, and "none" keeps the bound of the training data, so a runs from 1
  // to 5 and b from 3 to 4.
  predict::Vantapredict request = Request("lin_json", "a:none:5,b:3:4");
  request.Ismin = 0;
  Optimum o = Parse(tarnoptimizer(request, "h", LinearFamily()));
  EXPECT_LE(o.a, 5);
  EXPECT_GT(o.a, 4.9);
  EXPECT_LE(o.b, 4);
  EXPECT_GT(o.b, 3.9);
  // "Constraints" shows the band actually used: cut at the caller's caps.
  const auto& a = o.answer["Constraints"][0];
  EXPECT_EQ(a["Variable"], "a");
  EXPECT_EQ(a["Max"], 5);
  // The low end is only bounded by the answer, since the band depends on the random best point of
  // the first stage.
  EXPECT_LE(a["Min"].get<double>(), o.a);
  EXPECT_EQ(o.answer["Constraints"][1]["Max"], 4);
}

TEST_F(OptimizeTest, AnswerDocumentForm) {
  WriteModel("lin_json", "lin_jsonlrg");
  predict::Vantapredict request = Request("lin_json", "a:2:8");
  request.Identifier = "run-7";
  request.Topicid = 12;
  request.Usedeploy = 1;
  // Only whole hundreds count, so 150 stretches like 100: the bounds 2 .. 8 for a become 0 .. 16.
  request.Stretch = 150;
  request.A1constype = 3;
  std::string body = tarnoptimizer(request, "edge-1:8000", LinearFamily());
  ASSERT_FALSE(body.empty());
  core::json::Json answer = core::json::Json::parse(body);
  EXPECT_THAT(Keys(answer), ElementsAre("UserDetails", "OptimizedValues", "Constraints", "DescriptiveStats"));

  const auto& user = answer["UserDetails"];
  EXPECT_THAT(Keys(user), ElementsAre("Identifier", "Topicid", "Algokey", "CreatedOn", "Unixtime", "TARNHOST",
                                      "ConstraintType", "Epsilon", "StretchBounds", "Usedeploy",
                                      "Fullpathtomodels"));
  EXPECT_EQ(user["Identifier"], "run-7");
  EXPECT_EQ(user["Topicid"], 12);
  EXPECT_EQ(user["TARNHOST"], "edge-1:8000");
  EXPECT_EQ(user["ConstraintType"], "USE min-min*stretchbounds, max+max*stretchbounds for bounds");
  EXPECT_EQ(user["Epsilon"], 10);
  EXPECT_EQ(user["StretchBounds"], 150);
  // Usedeploy 1 shows up as the added "deploy" folder in the reported path.
  EXPECT_EQ(user["Fullpathtomodels"], "./models/deploy");
  EXPECT_TRUE(user["Unixtime"].is_number_integer());
  // The time is that of the run, so only its form can be checked, for example "Mon, 02 Jan 2006
  // 15:04:05 UTC".
  EXPECT_TRUE(std::regex_match(user["CreatedOn"].get<std::string>(),
                               std::regex(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} \S+)")));

  // Objective and optimal values keep three decimals.
  EXPECT_TRUE(std::regex_search(
      body, std::regex(R"("ObjectiveFunctionValue":-?\d+\.\d{3},"DependentVariable":"y","Model":"lin_json",)"
                       R"("OptimalValues":\[\{"a":\d+\.\d{3}\},\{"b":\d+\.\d{3}\}\]\})")))
      << body;

  // Statistics of the training data, members sorted, numbers shortest.
  auto csv = Readcsv("lin.csv", "y");
  ASSERT_TRUE(csv.error.ok());
  const auto& stats = answer["DescriptiveStats"];
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_THAT(Keys(stats[0]), ElementsAre("Max", "Mean", "Min", "STD", "Variable"));
  EXPECT_EQ(stats[0]["Variable"], "a");
  // The means of 1 .. 10 and 2 .. 5, since the rows hold each pair of a and b once.
  EXPECT_EQ(stats[0]["Mean"], 5.5);
  EXPECT_EQ(stats[0]["Min"], 1);
  EXPECT_EQ(stats[0]["Max"], 10);
  EXPECT_EQ(stats[1]["Variable"], "b");
  EXPECT_EQ(stats[1]["Mean"], 3.5);
  EXPECT_THAT(Keys(answer["Constraints"][0]), ElementsAre("Max", "Min", "Variable"));
  EXPECT_EQ(answer["Constraints"][1]["Variable"], "b");
  // Type 3 with stretch 150 doubles the first stage's upper bounds; the
  // refinement band then lies around the best point inside that range.
  for (int v = 0; v < 2; ++v) {
    const auto& band = answer["Constraints"][v];
    const char* name = v == 0 ? "a" : "b";
    double best = answer["OptimizedValues"]["OptimalValues"][v][name].get<double>();
    EXPECT_LE(band["Min"].get<double>(), best);
    EXPECT_GE(band["Max"].get<double>(), best);
  }
  // The stretched upper bound, 8 + 8*1, which also limits the refinement band.
  EXPECT_LE(answer["OptimizedValues"]["OptimalValues"][0]["a"].get<double>(), 16);
}

TEST_F(OptimizeTest, StoredOptimalEqualsTheAnswerByteForByte) {
  // The key "Optimal" lets the named-value read return the stored entry.
  WriteModel("Optimal", "lin_jsonlrg");
  std::string body = tarnoptimizer(Request("Optimal"), "h", LinearFamily());
  ASSERT_FALSE(body.empty());
  // The relative name opens the database that the optimiser wrote in the test's folder.
  auto stored = tarndb::Opendb("tarn.db", "Optimal", tarndb::kReadNamedValue, "");
  ASSERT_TRUE(stored.ok());
  // Compared as text, so a change in member order or number format between the stored entry and
  // the answer would fail even if both parsed alike.
  EXPECT_EQ(*stored, body);
}

TEST_F(OptimizeTest, UnknownSuffixGivesMinus999Everywhere) {
  WriteModel("odd_json", "odd_jsonxyz");
  std::string body = tarnoptimizer(Request("odd_json"), "h", LinearFamily());
  ASSERT_FALSE(body.empty());
  // With no family for the suffix, each candidate scores -999 and the request still gets a full
  // answer. The value is not swapped for the mean, although it lies far outside 20 around 30.
  EXPECT_EQ(Parse(body).objective, -999);
  EXPECT_THAT(body, HasSubstr(R"("ObjectiveFunctionValue":-999.000,)"));
  EXPECT_EQ(factory_calls_, 0);
}

TEST_F(OptimizeTest, SummaryForTheStreamLog) {
  WriteModel("lin_json", "lin_jsonlrg");
  OptimizeOutcome outcome = Dooptimize(Request("lin_json"), "h", LinearFamily());
  Optimum o = Parse(outcome.body);
  // The log line repeats the objective with the same three decimals as the body, so formatting the
  // parsed number again gives the same text.
  EXPECT_EQ(outcome.streamlog, "Optimization Details: Objective=Minimization, ObjectiveFunctionValue=" +
                                   fmt::format("{:.3f}", o.objective) + ", DependentVariable=y, Model=lin_json");
  predict::Vantapredict request = Request("lin_json");
  // Values other than 1 mean maximising: 0 does so in the tests above, and 3 does here.
  request.Ismin = 3;
  EXPECT_THAT(Dooptimize(request, "h", LinearFamily()).streamlog,
              testing::StartsWith("Optimization Details: Objective=Maximization, ObjectiveFunctionValue="));
}

TEST_F(OptimizeTest, ClassifiersNeedNoTargetStatistics) {
  // Logistic and neural-network models have no "_.ymean"/"_.ystd" files and
  // their predictions are not checked against a mean.
  for (const char* model : {"cls_jsonlgt", "cls_jsonnn"}) {
    WriteModel("cls_json", model, "y", "lin.csv", /*statistics=*/false);
    std::string body = tarnoptimizer(Request("cls_json"), "h", LinearFamily());
    ASSERT_FALSE(body.empty()) << model;
    // The lowest possible prediction is 3*1 + 2*2 + 7 = 14, so 14.2 leaves a little room for a
    // random search that stops just short of the corner.
    EXPECT_LT(Parse(body).objective, 14.2) << model;
  }
  // A regression model without them cannot be optimised.
  WriteModel("reg_json", "reg_jsonrdg", "y", "lin.csv", /*statistics=*/false);
  // Here the missing statistics file is an error: the body stays empty and the log line names the
  // file that could not be opened.
  OptimizeOutcome outcome = Dooptimize(Request("reg_json"), "h", LinearFamily());
  EXPECT_EQ(outcome.body, "");
  EXPECT_THAT(outcome.streamlog, HasSubstr("ERROR [Dooptimize - Getting Optimal algorithm.  Error=open "));
}

TEST_F(OptimizeTest, FailuresAnswerEmptyOrAnErrorAndReturnTheErrorLine) {
  testsupport::WriteText(dir_.File("header.csv"), "id,a,y\n");
  struct Case {
    const char* name;
    std::function<void(OptimizeTest&)> setup;
    std::function<void(predict::Vantapredict&)> change;
    const char* body_part;  // "" for an empty body
    const char* line_part;
  };
  // Type 0 passes the request check but draws no candidates, so it fails later, at the empty
  // prediction list. Type 4 is refused by name, because it is the refinement band around a known
  // centre and no centre exists in the first stage.
  const Case cases[] = {
      {"unknown key", [](OptimizeTest&) {}, [](predict::Vantapredict& r) { r.Algokey = "nope_json"; }, "",
       "Dooptimize - Getting Optimal algorithm.  Error=open ./models/nope_json_.info"},
      {"unreadable training file", [](OptimizeTest& t) { t.WriteModel("k_json", "k_jsonlrg", "y", "gone.csv"); },
       [](predict::Vantapredict&) {}, "", "Dooptimize - Reading training data - open gone.csv"},
      {"no dependent column", [](OptimizeTest& t) { t.WriteModel("k_json", "k_jsonlrg", "sales"); },
       [](predict::Vantapredict&) {}, R"({"ERROR":"the training file lin.csv has no column named sales"})",
       "no column named sales"},
      {"header only", [](OptimizeTest& t) { t.WriteModel("k_json", "k_jsonlrg", "y", "header.csv"); },
       [](predict::Vantapredict&) {}, R"({"ERROR":"the training file has no data rows"})", "no data rows"},
      {"constraint type 0", [](OptimizeTest& t) { t.WriteModel("k_json", "k_jsonlrg"); },
       [](predict::Vantapredict& r) { r.A1constype = 0; }, "", "Dooptimize - Empty prediction array"},
      {"constraint type 4", [](OptimizeTest& t) { t.WriteModel("k_json", "k_jsonlrg"); },
       [](predict::Vantapredict& r) { r.A1constype = 4; }, "a1constype 4 is not a constraint type",
       "a1constype 4 is not a constraint type: use 1, 2 or 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so files from earlier cases remain. A setup that calls
    // WriteModel overwrites the k_json record, and the unknown key uses a name that no case
    // writes.
    c.setup(*this);
    predict::Vantapredict request = Request("k_json");
    c.change(request);
    OptimizeOutcome outcome = Dooptimize(request, "h", LinearFamily());
    if (std::string(c.body_part).empty()) {
      EXPECT_EQ(outcome.body, "");
    } else {
      EXPECT_THAT(outcome.body, HasSubstr(c.body_part));
      // The body is put together with names from the request's files, so it has to remain valid
      // JSON and not just contain the message.
      EXPECT_NO_THROW(core::json::Json::parse(outcome.body));
    }
    EXPECT_THAT(outcome.streamlog, HasSubstr("] ERROR ["));
    EXPECT_THAT(outcome.streamlog, HasSubstr(c.line_part));
  }
}

TEST_F(OptimizeTest, PredictionFailures) {
  WriteModel("k_json", "k_jsonlrg");
  // Every candidate fails: nothing to order.
  auto failing = [](const families::FamilyEntry&, const std::string&, int, const std::string&) {
    // A failed status drops the candidate, so the 0 beside it must not be ranked as a prediction.
    return RowPredictor([](const std::string&) -> algoutils::PredictionResult { return {core::Error("bad"), 0}; });
  };
  OptimizeOutcome none = Dooptimize(Request("k_json"), "h", failing);
  EXPECT_EQ(none.body, "");
  EXPECT_THAT(none.streamlog, HasSubstr("Dooptimize - Empty prediction array"));

  // The first stage succeeds, a refinement prediction fails.
  std::atomic<int> count{0};
  auto late_failure = [&count](const families::FamilyEntry&, const std::string&, int, const std::string&) {
    return RowPredictor([&count](const std::string& inputs) -> algoutils::PredictionResult {
      // All first-stage calls and ten refinement calls succeed, and the next one fails. That is
      // enough to end the request: the good first-stage result is not answered in its place.
      if (++count > kFirstStageCandidates + 10) return {core::Error("bad"), 0};
      return {core::Status::Ok(), Linear(inputs)};
    });
  };
  OptimizeOutcome refinement = Dooptimize(Request("k_json"), "h", late_failure);
  EXPECT_EQ(refinement.body, "");
  EXPECT_THAT(refinement.streamlog, HasSubstr("Dooptimize - Cannot generate data for otimization"));
  // The failed run must leave nothing stored, not even an empty database.
  EXPECT_FALSE(std::filesystem::exists("tarn.db"));
}

TEST_F(OptimizeTest, KeysThatLeaveTheModelsFolderAreUnknown) {
  // A complete model outside the requested models folder: a key reaching it
  // must not be followed.
  std::filesystem::create_directories(dir_.path() / "inner" / "models");
  WriteModel("lin_json", "lin_jsonlrg");
  // Seen from inner/models, the first key leads to the complete model written above, so following
  // it would produce an answer. The others cover a bare parent folder, a separator inside the key,
  // backslashes and an absolute path.
  for (const char* key : {"../../models/lin_json", "..", "a/b", "..\\..\\models\\lin_json", "/etc/passwd"}) {
    SCOPED_TRACE(key);
    predict::Vantapredict request = Request(key);
    request.Fullpathtomodels = "inner/models";
    OptimizeOutcome outcome = Dooptimize(request, "h", LinearFamily());
    EXPECT_EQ(outcome.body, "");
    EXPECT_THAT(outcome.streamlog, HasSubstr("unknown algorithm key"));
  }
  // The refusal has to come before any prediction, and before the database file is created.
  EXPECT_EQ(predictions_, 0);
  EXPECT_FALSE(std::filesystem::exists("tarn.db"));
}

TEST_F(OptimizeTest, ConstraintListSentWithEncodedCommasIsDecoded) {
  WriteModel("lin_json", "lin_jsonlrg");
  // "%2C" stands for a comma, so the text is two entries, a:4:6 and b:none:3. A result of at least
  // 4 for a shows that the limit was applied, as the data alone would allow 1.
  predict::Vantapredict request = Request("lin_json", "a:4:6%2Cb:none:3");
  Optimum o = Parse(tarnoptimizer(request, "h", LinearFamily()));
  EXPECT_GE(o.a, 4);
  EXPECT_LT(o.a, 4.05);
  EXPECT_LE(o.b, 3);
}

TEST_F(OptimizeTest, ThroughTheRealDispatchWithAStoredLeastSquaresModel) {
  const std::string passphrase = "optimize-test-pass";
  // Writes the encrypted coefficient file with the constant first and then one factor per input, 7
  // + 3a + 2b, which matches Linear. The fixture's WriteModel on the next line adds the record and
  // statistics that point to it.
  ASSERT_TRUE(linearregression::WriteModel(dir_.File("models/lin_jsonlrg"), {7, 3, 2}, passphrase).ok());
  WriteModel("lin_json", "lin_jsonlrg");
  predict::Vantapredict request = Request("lin_json", "a:none:5");
  request.Ismin = 0;
  // The predictor needs the passphrase the file was written with. From here on the real family
  // code takes the place of the fake.
  std::string body = tarnoptimizer(request, "h", DispatchPredictorFactory(passphrase));
  ASSERT_FALSE(body.empty());
  Optimum o = Parse(body);
  EXPECT_GT(o.a, 4.9);
  EXPECT_LE(o.a, 5);
  EXPECT_GT(o.b, 4.95);
  EXPECT_NEAR(o.objective, Linear(fmt::format("{},{}", o.a, o.b)), 0.0006);
}

}  // namespace
}  // namespace tarnoptimize
