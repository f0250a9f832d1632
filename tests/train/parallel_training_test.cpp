// A training gives the same models, parameter files, record, winner and
// console lines whether its candidates run one after the other on one thread
// or side by side on several: the pool changes how long it takes, nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/console_hold.h"
#include "core/console_dump.h"
#include "core/random.h"
#include "core/worker_pool.h"
#include "families/gradientboost/fit_cmd.h"
#include "families/gradientboost/param_file.h"
#include "families/symreg/param_file.h"
#include "gp/metrics/metric.h"
#include "modelfiles/sealed.h"
#include "support/temp_dir.h"
#include "train/classification.h"
#include "train/regression.h"

namespace {

constexpr uint64_t kSeed = 4242;
constexpr const char* kPassphrase = "same answers on any number of threads";

// What one training left behind.
struct Trained {
  std::map<std::string, std::string> files;  // name -> content (sealed files opened)
  std::string record;                        // the record JSON without its creation time
  std::string winner;
  std::string console;                       // time stamps and elapsed seconds masked
};

std::string Masked(std::string text) {
  static const std::regex stamp(R"(\[[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d(\.\d+)? [A-Z]+\])");
  static const std::regex seconds(R"(\d+\.\d s into the training)");
  static const std::regex created(R"("Created": *"[^"]*")");
  text = std::regex_replace(text, stamp, "[time]");
  text = std::regex_replace(text, seconds, "s into the training");
  return std::regex_replace(text, created, "\"Created\":\"\"");
}

std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const core::Result<std::string> opened = modelfiles::DecryptFile(path, kPassphrase);
    files[std::filesystem::relative(entry.path(), folder).string()] =
        Masked(opened.ok() && !opened->empty() ? "sealed: " + *opened : "plain: " + testsupport::ReadText(path));
  }
  return files;
}

// 24 rows of y = 3a + b*b/2 with a little noise (or, for a classifier, whether
// that is above its median), inputs a and b.
void WriteData(const std::string& path, bool classes) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> a(0, 4), b(0, 3), noise(-0.1, 0.1);
  std::string text = "Date,a,b,y\n";
  for (int i = 0; i < 24; ++i) {
    const double ai = a(rng), bi = b(rng);
    const double y = 3 * ai + bi * bi / 2 + noise(rng);
    text += std::to_string(i + 1) + "," + std::to_string(ai) + "," + std::to_string(bi) + "," +
            (classes ? (y > 7 ? "1" : "0") : std::to_string(y)) + "\n";
  }
  testsupport::WriteText(path, text);
}

// Small stored configurations for the two formula families, so that their
// searches (the costly part of a regression training) stay short: every
// configuration tried is drawn around these.
void StoreSmallFormulaSearches(const std::string& folder) {
  gradientboost::fitCmd boosting = gradientboost::FixedFitCmd();
  boosting.parsimonyCoeff = 0.0001;
  boosting.pConst = boosting.pFull = boosting.pLeaf = 0.3;
  boosting.popSize = 8;
  boosting.nGenerations = 2;
  boosting.pHoistMut = boosting.pSubtreeMut = boosting.pPointMut = 0.1;
  boosting.pointMutRate = 0.2;
  boosting.pSubtreeCross = 0.3;
  boosting.nRounds = 3;
  boosting.learningRate = 0.1;
  boosting.seed = 5;
  ASSERT_TRUE(gradientboost::storeparamsGB(gradientboost::FitParameterText(boosting), "data_jsongb", 0.1, folder).ok());

  symreg::GPConfig formula;
  formula.LossMetric = std::make_shared<symreg::metrics::MSE>();
  formula.PolishBest = true;
  formula.Funcs = "add,sub,mul,div";
  formula.ParsimonyCoeff = 0.00001;
  formula.ConstMin = -3;
  formula.ConstMax = 3;
  formula.PConst = formula.PFull = formula.PLeaf = 0.3;
  formula.MinHeight = 2;
  formula.MaxHeight = 4;
  formula.NPopulations = 1;
  formula.NIndividuals = 10;
  formula.NGenerations = 3;
  formula.PHoistMutation = formula.PSubtreeMutation = formula.PPointMutation = 0.1;
  formula.PointMutationRate = 0.2;
  formula.PSubtreeCrossover = 0.3;
  ASSERT_TRUE(symreg::storeparams(formula, "data_jsongp", 0.1, folder).ok());
}

using Entry = std::function<train::TrainingOutcome(const train::TrainingRequest&)>;

// Trains twice in a fresh working folder (each run replays and perturbs what
// the run before stored), with the pool at threads threads and
// every random draw from the same seeds.
Trained TrainTwice(const Entry& entry, bool classes, unsigned threads, const std::filesystem::path& work) {
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work / "models");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  WriteData("data.csv", classes);
  if (!classes) StoreSmallFormulaSearches("models");
  core::workers::SetThreadCount(threads);
  core::UseFixedClockSeeds(kSeed);
  core::globalrng::Seed(kSeed);

  Trained trained;
  std::string console;
  {
    console::HoldLines hold(&console);
    for (int run = 0; run < 2; ++run) {
      train::TrainingRequest request;
      request.filename = "data.csv";
      request.depvar = "y";
      request.modelruns = 2;
      request.modelsfolder = "models";
      request.passphrase = kPassphrase;
      const train::TrainingOutcome outcome = entry(request);
      EXPECT_TRUE(outcome.error.ok()) << outcome.error.message();
      trained.record += Masked(outcome.text) + "\n";
      trained.winner += outcome.model_name + "\n";
    }
  }
  trained.console = Masked(console);
  trained.files = FolderContents("models");
  std::filesystem::current_path(before);
  return trained;
}

class ParallelTraining : public testing::Test {
 protected:
  void SetUp() override {
    // The network's epoch tables show elapsed times; the time-stamped lines are
    // what must come in the same order.
    console::SetQuietSetting("1");
  }
  void TearDown() override {
    core::workers::SetThreadCount(0);
    console::SetQuietSetting("");
  }
  testsupport::TempDir dir_;
};

TEST_F(ParallelTraining, OneThreadAndTwoThreadsTrainTheSameModels) {
  struct Case {
    const char* name;
    Entry entry;
    bool classes;
    // Lines every run of the families on the pool prints, so their console was caught.
    std::vector<const char*> family_lines;
  } cases[] = {
      {"regression",
       train::Runallxp,
       false,
       {"Rungb MAPE - ", "Sub-Model 2 - MAPE: ", "Progress gradient descent - 2 of 2 candidates done",
        "Run ridge - Sub-Model 2 - Mape:", "Progress ridge - 2 of 2 candidates done"}},
      {"classification", train::Runall, true, {"Run neuraltarn - MODEL 2 - MAPE: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Trained one = TrainTwice(c.entry, c.classes, 1, dir_.path() / c.name / "one");
    const Trained two = TrainTwice(c.entry, c.classes, 2, dir_.path() / c.name / "two");
    for (const char* line : c.family_lines) EXPECT_NE(one.console.find(line), std::string::npos) << line;
    EXPECT_NE(one.console.find("2 of 2 candidates done"), std::string::npos);
    ASSERT_FALSE(one.files.empty());
    EXPECT_EQ(one.files, two.files);
    EXPECT_EQ(one.record, two.record);
    EXPECT_EQ(one.winner, two.winner);
    EXPECT_EQ(one.console, two.console);
  }
}

}  // namespace
