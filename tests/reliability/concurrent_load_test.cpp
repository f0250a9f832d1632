// A bounded load on loopback: several clients ask for predictions, model
// information and the key list while two trainings run. Every request
// succeeds with a well-formed answer, the database holds every record, and the
// service's resident memory settles back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "reliability/reliability_support.h"
#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Reply;
using testsupport::TarnServer;

constexpr int kClients = 4;
constexpr int kRequestsPerClient = 45;  // cycles through the three light requests

// What went wrong with one answer, or empty when it is well formed.
std::string CheckLightAnswer(int kind, const Reply& reply) {
  if (reply.status != 200) return "status " + std::to_string(reply.status) + " " + reply.error;
  if (kind == 0) {
    nlohmann::json doc = nlohmann::json::parse(reply.body, nullptr, false);
    if (!doc.is_object() || !doc.contains("Vantaprediction")) return "no prediction: " + reply.body;
    // 3*10 + 2*5 + 7 = 47.
    double value = doc["Vantaprediction"].get<double>();
    if (value < 46 || value > 48) return "prediction " + std::to_string(value);
  } else if (kind == 1) {
    nlohmann::json doc = nlohmann::json::parse(reply.body, nullptr, false);
    if (!doc.is_object() || doc.value("Algokey", "") != "base_json") return "no record: " + reply.body;
  } else if (reply.body.find("\"base_json\"") == std::string::npos) {
    return "no key list: " + reply.body;
  }
  return "";
}

Reply LightRequest(TarnServer& tarn, int kind) {
  switch (kind) {
    case 0: return tarn.Get("/vantapredict?algokey=base_json&inputdata=10,5&islogistic=0");
    case 1: return tarn.Get("/algoinfo?algokey=base_json");
    default: return tarn.Get("/getalgokeys?algokey=all");
  }
}

class ConcurrentLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sanitizer's quarantine of freed memory would otherwise hide whether
    // the service itself gives memory back; it applies to the child only.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    previous_asan_ = asan;
    setenv("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":").append("quarantine_size_mb=16").c_str(), 1);
    std::filesystem::create_directory(dir_.File("models"));
    for (const char* name : {"base.csv", "north.csv", "south.csv"})
      testsupport::WriteText(dir_.File(name), reliability::LinearCsv(24));
    auto started = TarnServer::Start(dir_.path(), testsupport::TarnOptions().Env(reliability::kEnv));
    setenv("ASAN_OPTIONS", previous_asan_.c_str(), 1);
    ASSERT_TRUE(started.ok()) << started.message();
    tarn_ = std::move(*started);
  }

  // One client's share of the light requests; failures are collected.
  void Client(int client, std::vector<std::string>& failures, std::mutex& lock, int& served) {
    for (int i = 0; i < kRequestsPerClient; ++i) {
      int kind = (client + i) % 3;
      std::string fault = CheckLightAnswer(kind, LightRequest(*tarn_, kind));
      std::lock_guard<std::mutex> guard(lock);
      ++served;
      if (!fault.empty()) failures.push_back(fault);
    }
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TarnServer> tarn_;
  std::string previous_asan_;
};

TEST_F(ConcurrentLoad, EveryRequestSucceedsAndMemorySettles) {
  // Warm-up: one training and one round of each light request.
  Reply trained = tarn_->Get("/training?csvfile=base.csv&depvar=y&modelruns=1");
  ASSERT_EQ(trained.status, 200);
  ASSERT_TRUE(reliability::RecordOf(trained.body).is_object()) << trained.body;
  for (int kind = 0; kind < 3; ++kind) ASSERT_EQ(CheckLightAnswer(kind, LightRequest(*tarn_, kind)), "");
  const long warm_kb = reliability::ResidentKilobytes(tarn_->pid());
  ASSERT_GT(warm_kb, 0);

  std::mutex lock;
  std::vector<std::string> failures;
  int served = 0;
  std::vector<std::thread> threads;
  for (const char* csv : {"north.csv", "south.csv"}) {
    threads.emplace_back([&, csv] {
      Reply reply = tarn_->Get(std::string("/training?csvfile=") + csv + "&depvar=y&modelruns=1");
      nlohmann::json record = reliability::RecordOf(reply.body);
      std::lock_guard<std::mutex> guard(lock);
      ++served;
      if (reply.status != 200 || !record.is_object())
        failures.push_back(std::string("training ") + csv + ": " + std::to_string(reply.status) + " " + reply.body);
    });
  }
  for (int client = 0; client < kClients; ++client)
    threads.emplace_back([&, client] { Client(client, failures, lock, served); });
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(served, kClients * kRequestsPerClient + 2);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  std::cout << "[ load ] requests served: " << served << ", failures: " << failures.size() << "\n";

  std::string keys = tarn_->Get("/getalgokeys?algokey=all").body;
  for (const char* key : {"base_json", "north_json", "south_json"}) {
    EXPECT_NE(keys.find(std::string("\"") + key + "\""), std::string::npos) << keys;
    nlohmann::json record = nlohmann::json::parse(tarn_->Get(std::string("/algoinfo?algokey=") + key).body,
                                                  nullptr, false);
    ASSERT_TRUE(record.is_object()) << key;
    EXPECT_EQ(record["Algokey"], key);
  }

  // After the load the same light round again; memory is compared, not timed.
  for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(CheckLightAnswer(kind, LightRequest(*tarn_, kind)), "");
  const long settled_kb = reliability::ResidentKilobytes(tarn_->pid());
  std::cout << "[ load ] resident memory after warm-up: " << warm_kb << " kB, after the load: " << settled_kb
            << " kB\n";
  // Generous: two trainings at once may raise the allocator's high-water mark,
  // but a leak per request or per training would go far beyond it.
  EXPECT_LT(settled_kb, warm_kb * 2 + 64 * 1024);
}

}  // namespace
