// A training killed with SIGKILL loses nothing that was stored before it: the
// service restarts in the same folder, the database opens with the earlier
// record intact, and every model, record and statistics file in the models
// folder is whole (sealed files open with the passphrase) or absent.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "modelfiles/sealed.h"
#include "reliability/reliability_support.h"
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

  // Every file of the models folder is whole: sealed models open, records
  // parse, statistics and parameters hold their numbers.
  int sealed_files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("models"))) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::string path = entry.path().string();
    SCOPED_TRACE(name);
    // An interrupted atomic write leaves only its temporary, which nothing reads.
    if (name.find(".tmp") != std::string::npos) continue;
    const std::string text = testsupport::ReadText(path);
    if (EndsWith(name, "_.info") || EndsWith(name, "_.infow")) {
      EXPECT_TRUE(nlohmann::json::parse(text, nullptr, false).is_object()) << text;
    } else if (EndsWith(name, "_.ymean") || EndsWith(name, "_.ystd")) {
      EXPECT_FALSE(text.empty());
      EXPECT_NO_THROW((void)std::stod(text)) << text;
    } else if (EndsWith(name, "_.param")) {
      EXPECT_NE(text.find("mape,"), std::string::npos) << text;
    } else if (EndsWith(name, ".csv") || EndsWith(name, ".png")) {
      continue;  // predictions and plots are outputs, not read back
    } else {
      core::Result<std::string> plain = modelfiles::DecryptFile(path, kPassphrase);
      ASSERT_TRUE(plain.ok()) << plain.message();
      EXPECT_FALSE(plain->empty()) << "the sealed file does not open with the passphrase";
      ++sealed_files;
    }
  }
  EXPECT_GT(sealed_files, 0);

  // The stored model still predicts: 3*10 + 2*5 + 7 = 47.
  Reply predicted = tarn->Get("/vantapredict?algokey=plant_json&inputdata=10,5&islogistic=0");
  const nlohmann::json prediction = nlohmann::json::parse(predicted.body, nullptr, false);
  ASSERT_TRUE(prediction.is_object()) << predicted.body;
  EXPECT_NEAR(prediction["Vantaprediction"].get<double>(), 47, 1.0);
}

}  // namespace
