// Predictions while trainings of two files with the same base name store over
// each other's files: every answer's target statistics come from one
// training, never the mean of one with the spread of the other.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "reliability/reliability_support.h"
#include "support/family_fixture.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::TarnServer;

// "Date,a,b,y" rows with y = offset + slope * (3a + 2b): the two files' targets
// differ in mean and in spread.
std::string ScaledCsv(int rows, int offset, int slope) {
  std::string csv = "Date,a,b,y\n";
  for (int i = 1; i <= rows; ++i) {
    const int a = i;
    const int b = (i * 7) % 11;
    csv += "d" + std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(offset + slope * (3 * a + 2 * b)) + "\n";
  }
  return csv;
}

// A statistic as the statistics file holds it ("%.3f") and the answer reads it back.
double AsStored(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return std::strtod(text, nullptr);
}

TEST(ConsistentPrediction, StatisticsOfAnAnswerComeFromOneTraining) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.File("models"));
  std::filesystem::create_directories(dir.File("first"));
  std::filesystem::create_directories(dir.File("second"));
  testsupport::WriteText(dir.File("first/plant.csv"), ScaledCsv(40, 5000, 1));
  testsupport::WriteText(dir.File("second/plant.csv"), ScaledCsv(40, 10, 7));
  // Small stored configurations keep the formula families quick.
  testsupport::WriteText(dir.File("models/plant_jsongp_.param"),
                         std::string("mape,-5.000\n") + familytest::kSymregSmallConfig);
  testsupport::WriteText(dir.File("models/plant_jsongb_.param"),
                         std::string("mape,-5.000\n") + familytest::kBoostingSmallConfig);
  auto started = TarnServer::Start(dir.path(), testsupport::TarnOptions().Env(reliability::kEnv));
  ASSERT_TRUE(started.ok()) << started.message();
  TarnServer& tarn = **started;

  std::mutex mutex;
  std::set<std::pair<double, double>> trained;    // (mean, spread) of each training's record
  std::vector<std::pair<double, double>> answered;  // of each prediction answer
  std::atomic<int> trainings_left{2};
  constexpr int kTrainingsEach = 10;
  auto train = [&](const std::string& csv) {
    for (int i = 0; i < kTrainingsEach; ++i) {
      Reply reply = tarn.Get("/training?csvfile=" + csv + "&depvar=y&modelruns=1");
      const nlohmann::json record = reliability::RecordOf(reply.body);
      if (!record.is_object() || !record.contains("YMean")) {
        ADD_FAILURE() << reply.body;
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex);
      trained.emplace(AsStored(record["YMean"].get<double>()), AsStored(record["YStd"].get<double>()));
    }
    --trainings_left;
  };
  auto predict = [&] {
    while (trainings_left > 0) {
      Reply reply = tarn.Get("/vantapredict?algokey=plant_json&inputdata=3,4&islogistic=0");
      const nlohmann::json doc = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
      if (!doc.is_object() || !doc.contains("YMean")) continue;  // before the first record
      std::lock_guard<std::mutex> lock(mutex);
      answered.emplace_back(doc["YMean"].get<double>(), doc["YStd"].get<double>());
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(train, dir.File("first/plant.csv"));
  threads.emplace_back(train, dir.File("second/plant.csv"));
  for (int i = 0; i < 6; ++i) threads.emplace_back(predict);
  for (std::thread& thread : threads) thread.join();

  ASSERT_EQ(trained.size(), 2u) << "each file gives its own statistics";
  ASSERT_FALSE(answered.empty());
  int mixed = 0;
  for (const auto& pair : answered) {
    if (trained.count(pair) == 0) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "of " << answered.size() << " answers, with statistics (" << trained.begin()->first
                      << ", " << trained.begin()->second << ") and (" << trained.rbegin()->first << ", "
                      << trained.rbegin()->second << ")";
}

}  // namespace
