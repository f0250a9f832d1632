// A training killed with SIGKILL loses nothing that was stored before it: the
// service restarts in the same folder, the database opens with the earlier
// record intact, and every model, record and statistics file in the models
// folder is whole (sealed files open with the passphrase) or absent. Killed
// at each step of a family's store (the model file replaced first, then its
// parameter file, each atomically), every file is the old or the new one and
// a parameter file is never newer than its model.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "families/registry/family_registry.h"
#include "modelfiles/names.h"
#include "modelfiles/sealed.h"
#include "reliability/reliability_support.h"
#include "support/family_fixture.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::TarnServer;

constexpr char kPassphrase[] = "reliability-test-passphrase";
// The fields the database keeps for every training record.
constexpr const char* kStoredFields[] = {"Algokey",    "Algo",           "DependentVariable", "Forecastaccuracy",
                                         "Filename",   "Fieldnames",     "TestResultsFile",   "Deployed",
                                         "DeployedTo", "Created"};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Polls the console until text appears after offset or the training answered;
// true when the text appeared first.
bool WaitForConsole(const TarnServer& tarn, size_t offset, const std::string& text,
                    const std::future<Reply>& training) {
  for (int i = 0; i < 30000; ++i) {  // a generous limit of about ten minutes
    std::string out = tarn.Stdout();
    if (out.size() > offset && out.find(text, offset) != std::string::npos) return true;
    if (training.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) return false;
  }
  return false;
}

// Whether a file of the models folder is whole: sealed models open, records
// and leaderboards parse, statistics and parameter files hold their numbers.
// Predictions, plots and the temporaries of replaced files are not read back.
void ExpectWhole(const std::filesystem::path& path, int* sealed_files = nullptr) {
  const std::string name = path.filename().string();
  SCOPED_TRACE(name);
  if (name.find(".tmp") != std::string::npos || EndsWith(name, ".csv") || EndsWith(name, ".png")) return;
  const std::string text = testsupport::ReadText(path.string());
  if (EndsWith(name, "_.info") || EndsWith(name, "_.infow") || EndsWith(name, "_.leaderboard")) {
    EXPECT_TRUE(nlohmann::json::parse(text, nullptr, false).is_object()) << text;
  } else if (EndsWith(name, "_.ymean") || EndsWith(name, "_.ystd")) {
    EXPECT_FALSE(text.empty());
    EXPECT_NO_THROW((void)std::stod(text)) << text;
  } else if (EndsWith(name, "_.param") && text.starts_with("{")) {
    // The trees' configuration with its accuracy, as JSON.
    const nlohmann::json config = nlohmann::json::parse(text, nullptr, false);
    EXPECT_TRUE(config.is_object() && config.contains("accuracy")) << text;
  } else if (EndsWith(name, "_.param")) {
    EXPECT_NE(text.find("mape,"), std::string::npos) << text;
    // The formula families store their configuration as JSON after the first line.
    const size_t brace = text.find('{');
    if (brace != std::string::npos) {
      EXPECT_TRUE(nlohmann::json::parse(text.substr(brace), nullptr, false).is_object()) << text;
    }
  } else {
    core::Result<std::string> plain = modelfiles::DecryptFile(path.string(), kPassphrase);
    ASSERT_TRUE(plain.ok()) << plain.message();
    EXPECT_FALSE(plain->empty()) << "the sealed file does not open with the passphrase";
    if (sealed_files != nullptr) ++*sealed_files;
  }
}

TEST(CrashSafety, TrainingKilledMidwayLeavesTheStoredModelWhole) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.File("models"));
  testsupport::WriteText(dir.File("plant.csv"), reliability::LinearCsv(24));
  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(reliability::kEnv));
  ASSERT_TRUE(started.ok()) << started.message();
  std::unique_ptr<TarnServer> tarn = std::move(*started);

  Reply first = tarn->Get("/training?csvfile=plant.csv&depvar=y&modelruns=1");
  ASSERT_EQ(first.status, 200);
  const nlohmann::json record = reliability::RecordOf(first.body);
  ASSERT_TRUE(record.is_object()) << first.body;

  // The same base name again with more rows: the families rewrite the very
  // files the first training stored while the service is killed.
  testsupport::WriteText(dir.File("plant.csv"), reliability::LinearCsv(160));
  const size_t offset = tarn->Stdout().size();
  TarnServer* server = tarn.get();
  std::future<Reply> second = std::async(std::launch::async, [server] {
    return server->Get("/training?csvfile=plant.csv&depvar=y&modelruns=2");
  });
  // The gradient-boosting family starts after the linear and formula families
  // have replaced their files.
  const bool midway = WaitForConsole(*tarn, offset, "INFO [Rungb]", second);
  ASSERT_EQ(::kill(tarn->pid(), SIGKILL), 0);
  second.wait();
  tarn.reset();
  ASSERT_TRUE(midway) << "the second training ended before the gradient-boosting family started";

  started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(reliability::kEnv));
  ASSERT_TRUE(started.ok()) << started.message();
  tarn = std::move(*started);

  Reply keys = tarn->Get("/getalgokeys?algokey=all");
  EXPECT_EQ(keys.status, 200);
  EXPECT_NE(keys.body.find("\"plant_json\""), std::string::npos) << keys.body;
  Reply info = tarn->Get("/algoinfo?algokey=plant_json");
  const nlohmann::json stored = nlohmann::json::parse(info.body, nullptr, false);
  ASSERT_TRUE(stored.is_object()) << info.body;
  for (const char* field : kStoredFields) EXPECT_EQ(stored[field], record[field]) << field;

  // Every file of the models folder is whole; an interrupted atomic write
  // leaves only its temporary, which nothing reads.
  int sealed_files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("models"))) {
    if (entry.is_regular_file()) ExpectWhole(entry.path(), &sealed_files);
  }
  EXPECT_GT(sealed_files, 0);

  // The stored model still predicts: 3*10 + 2*5 + 7 = 47.
  Reply predicted = tarn->Get("/vantapredict?algokey=plant_json&inputdata=10,5&islogistic=0");
  const nlohmann::json prediction = nlohmann::json::parse(predicted.body, nullptr, false);
  ASSERT_TRUE(prediction.is_object()) << predicted.body;
  EXPECT_NEAR(prediction["Vantaprediction"].get<double>(), 47, 1.0);
}

// Two-class rows "Date,a,b,label": label 1 when a > b. Flipped, the labels
// are reversed and the last row keeps its label, so that the new models
// score below 1 and store other parameter files than the old ones.
std::string ClassCsv(int rows, bool flipped) {
  std::string csv = "Date,a,b,label\n";
  for (int i = 1; i <= rows; ++i) {
    const int a = i % 10 + 1;
    const int b = (i * 7) % 10 + 1;
    const bool one = (a > b) != (flipped && i < rows);
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           (one ? "1" : "0") + "\n";
  }
  return csv;
}

// "Date,a,b,y" rows with y = 5000 + 3a + 2b (first) or y = 100 - 3a + 9b with
// a little noise (changed). A model of the first predicts no changed row
// within 100 %, so every family stores a new model; and no model fits the
// changed rows exactly, so every parameter file changes too.
std::string FirstLinearCsv(int rows) {
  std::string csv = "Date,a,b,y\n";
  for (int i = 1; i <= rows; ++i) {
    const int a = i;
    const int b = (i * 7) % 11;
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(5000 + 3 * a + 2 * b) + "\n";
  }
  return csv;
}

std::string ChangedLinearCsv(int rows) {
  std::string csv = "Date,a,b,y\n";
  for (int i = 1; i <= rows; ++i) {
    const int a = i;
    const int b = (i * 7) % 11;
    const int noise = (i * 5) % 7 - 3;
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(100 - 3 * a + 9 * b + noise) + "\n";
  }
  return csv;
}

// One step of a family's store at which the service is killed.
struct StoreStep {
  std::string model;   // the model file of the family
  bool param;          // the step replaces the parameter file (else the model file)
  const char* moment;  // "written": the new content beside the old file; "replaced": in place
  // What the step leaves: whether the model file and the parameter file are
  // already the new ones.
  bool new_model;
  bool new_param;
};

std::string StepName(const StoreStep& s) { return s.model + (s.param ? "_param_" : "_model_") + s.moment; }

// Every registered family takes part: the regression families train on
// plant.csv, the two-class ones on cls.csv; a family outside the standard
// competition's orders trains in the extended one (families=all).
bool Classifies(const families::FamilyEntry* family) { return family->answers != families::Answers::kValue; }

bool InStandardCompetition(const families::FamilyEntry* family) {
  const auto in = [family](const auto& order) { return std::find(order.begin(), order.end(), family) != order.end(); };
  return in(families::kRegressionRunOrder) || in(families::kClassificationRunOrder);
}

std::string ModelOf(const families::FamilyEntry* family) {
  return std::string(Classifies(family) ? "cls" : "plant") + family->suffix;
}

// The trainings of the first folder (and of each step's second training):
// modelruns 1; families=all also trains every standard family.
std::string TrainingOf(bool classify, bool extended) {
  std::string training = classify ? "/training?csvfile=cls.csv&depvar=label&modelruns=1&classify=1"
                                  : "/training?csvfile=plant.csv&depvar=y&modelruns=1";
  return extended ? training + "&families=all" : training;
}

constexpr int kAttempts = 4;

bool AllStored(const std::string& models) {
  for (const families::FamilyEntry* family : families::kAllFamilies) {
    if (!std::filesystem::exists(models + "/" + ModelOf(family))) return false;
  }
  return true;
}

// A folder trained once for regression (plant.csv) and once for two classes
// (cls.csv) with every family, copied for every step; the second training of
// each step stores over those files. The formula families replay small stored
// configurations (their only candidate at one model run), so that both
// trainings are quick.
class StoreKill : public ::testing::TestWithParam<const families::FamilyEntry*> {
 protected:
  static void SetUpTestSuite() {
#ifndef TARN_SANITIZER_BUILD
    return;
#endif
    trained_ = std::make_unique<testsupport::TempDir>();
    std::filesystem::create_directory(trained_->File("models"));
    testsupport::WriteText(trained_->File("plant.csv"), FirstLinearCsv(24));
    testsupport::WriteText(trained_->File("cls.csv"), ClassCsv(24, false));
    testsupport::WriteText(trained_->File("models/plant_jsongp_.param"),
                           std::string("mape,-5.000\n") + familytest::kSymregSmallConfig);
    testsupport::WriteText(trained_->File("models/plant_jsongb_.param"),
                           std::string("mape,-5.000\n") + familytest::kBoostingSmallConfig);
    auto started = TarnServer::Start(trained_->path(), testsupport::TarnOptions().Env(reliability::kEnv));
    ASSERT_TRUE(started.ok()) << started.message();
    // The service's own search is seeded from the clock: a formula family may
    // draw a program that scores no test row and store nothing; training again
    // stores it then.
    for (int attempt = 0; attempt < kAttempts && !AllStored(trained_->File("models")); ++attempt) {
      for (const bool classify : {false, true}) {
        Reply reply = (*started)->Get(TrainingOf(classify, /*extended=*/true));
        ASSERT_EQ(reply.status, 200);
        ASSERT_TRUE(reliability::RecordOf(reply.body).is_object()) << reply.body;
      }
    }
  }
  static void TearDownTestSuite() { trained_.reset(); }

  // Kills the service at step of its family's second training and checks
  // what the step leaves.
  void KillAt(const StoreStep& step, const std::string& training, bool classify);

  static std::unique_ptr<testsupport::TempDir> trained_;
};

std::unique_ptr<testsupport::TempDir> StoreKill::trained_;

void StoreKill::KillAt(const StoreStep& step, const std::string& training, bool classify) {
  SCOPED_TRACE(StepName(step));
  const std::string pause = std::string(step.moment) + ":" + step.model + (step.param ? modelfiles::kParamSuffix : "");
  // As above, a formula family may store nothing in one training; the step is
  // then tried again in a fresh copy.
  std::unique_ptr<testsupport::TempDir> dir;
  std::map<std::string, std::string> old_files;
  bool paused = false;
  std::string console;
  for (int attempt = 0; attempt < kAttempts && !paused; ++attempt) {
    dir = std::make_unique<testsupport::TempDir>();
    std::filesystem::copy(trained_->path(), dir->path(), std::filesystem::copy_options::recursive);
    old_files = reliability::SnapshotFiles(dir->File("models"), {});
    testsupport::WriteText(dir->File(classify ? "cls.csv" : "plant.csv"),
                           classify ? ClassCsv(24, true) : ChangedLinearCsv(24));
    // The pause point of the sanitizer build holds the service at the step.
    ASSERT_EQ(::setenv("TARN_PAUSE_AT", pause.c_str(), 1), 0);
    auto started = TarnServer::Start(dir->path(), testsupport::TarnOptions().Env(reliability::kEnv));
    ::unsetenv("TARN_PAUSE_AT");
    ASSERT_TRUE(started.ok()) << started.message();
    std::unique_ptr<TarnServer> tarn = std::move(*started);
    TarnServer* server = tarn.get();
    std::future<Reply> answer =
        std::async(std::launch::async, [server, training] { return server->Get(training); });
    paused = WaitForConsole(*tarn, 0, "PAUSED AT " + pause, answer);
    ASSERT_EQ(::kill(tarn->pid(), SIGKILL), 0);
    answer.wait();
    console = tarn->Stdout();
  }
  ASSERT_TRUE(paused) << "the training never reached " << pause << "\n"
                      << console.substr(console.size() > 4000 ? console.size() - 4000 : 0);

  const auto new_files = reliability::SnapshotFiles(dir->File("models"), {});
  for (const auto& entry : std::filesystem::directory_iterator(dir->File("models"))) {
    if (entry.is_regular_file()) ExpectWhole(entry.path());
  }
  // Every pair in the folder: a parameter file that changed has a changed model.
  auto changed = [&](const std::string& name) {
    auto was = old_files.find(name);
    auto is = new_files.find(name);
    if (is == new_files.end()) return false;
    return was == old_files.end() || was->second != is->second;
  };
  for (const auto& [name, content] : new_files) {
    if (!EndsWith(name, modelfiles::kParamSuffix)) continue;
    const std::string model = name.substr(0, name.size() - std::string(modelfiles::kParamSuffix).size());
    EXPECT_FALSE(changed(name) && !changed(model)) << name << " is newer than its model " << model;
  }
  // The family at the step: its files as the step leaves them.
  ASSERT_TRUE(new_files.count(step.model)) << step.model;
  EXPECT_EQ(changed(step.model), step.new_model) << step.model;
  const std::string param = step.model + modelfiles::kParamSuffix;
  if (old_files.count(param)) {
    EXPECT_EQ(changed(param), step.new_param) << param;
  }
}

// Each family's store: killed before its model file is replaced, between the
// two files (the new parameter file written beside the old one) and after
// both; a family that stores no parameter file (least squares), before and
// after its model file is replaced.
TEST_P(StoreKill, EveryFileIsTheOldOrTheNewOneAndNoParameterFileIsNewerThanItsModel) {
#ifndef TARN_SANITIZER_BUILD
  GTEST_SKIP() << "the service has its pause point in the sanitizer build only";
#endif
  ASSERT_TRUE(trained_ && AllStored(trained_->File("models"))) << "the first trainings did not store every model";
  const families::FamilyEntry* family = GetParam();
  const std::string model = ModelOf(family);
  const bool has_param = std::filesystem::exists(trained_->File("models/" + model + modelfiles::kParamSuffix));
  const std::vector<StoreStep> steps =
      has_param ? std::vector<StoreStep>{{model, false, "written", false, false},
                                         {model, true, "written", true, false},
                                         {model, true, "replaced", true, true}}
                : std::vector<StoreStep>{{model, false, "written", false, false},
                                         {model, false, "replaced", true, false}};
  const std::string training = TrainingOf(Classifies(family), !InStandardCompetition(family));
  for (const StoreStep& step : steps) {
    KillAt(step, training, Classifies(family));
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, StoreKill, ::testing::ValuesIn(families::kAllFamilies),
                         [](const ::testing::TestParamInfo<const families::FamilyEntry*>& info) {
                           return ModelOf(info.param).substr(ModelOf(info.param).find('_') + 1);
                         });

}  // namespace
