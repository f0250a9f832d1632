// Shared pieces of the stream-training tests: MORAY training documents,
// stand-in orchestrators and output capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "moray/starttraining.h"
#include "stream/stream_settings.h"

namespace moraytest {

using core::json::Json;

// One variable object of a training document.
struct Var {
  std::string role;  // "Dependentvariable" or "Independentvariable"
  std::string name;
  std::vector<std::string> values;
  std::string rows;  // empty: no "rows" member
};

inline Json VarObject(const Var& v) {
  Json object;
  object[v.role] = v.name;
  object["Values"] = v.values;
  if (!v.rows.empty()) object["rows"] = v.rows;
  return object;
}

// A MORAY training document; each inner list becomes one TrainingData text
// (a JSON array of the variable objects, as text).
inline std::string Document(const std::vector<std::vector<Var>>& groups) {
  Json document;
  document["RowsAlignedData"] = Json::array();
  for (const auto& group : groups) {
    Json objects = Json::array();
    for (const Var& v : group) objects.push_back(VarObject(v));
    Json element;
    element["TrainingData"] = core::json::Marshal(objects);
    document["RowsAlignedData"].push_back(element);
  }
  return core::json::Marshal(document);
}

// y = 2a - b + 5 on n rows that are not collinear.
inline std::string LinearDocument(int n) {
  Var a{"Independentvariable", "a", {}, std::to_string(n)};
  Var b{"Independentvariable", "b", {}, std::to_string(n)};
  Var y{"Dependentvariable", "y", {}, std::to_string(n)};
  for (int i = 1; i <= n; ++i) {
    int av = i, bv = (i * 5) % 7;
    a.values.push_back(std::to_string(av));
    b.values.push_back(std::to_string(bv));
    y.values.push_back(std::to_string(2 * av - bv + 5));
  }
  return Document({{a, b, y}});
}

// Two classes on n rows: label 1 when a exceeds b, with a margin of at least
// one; labels alternate 1, 0, 1, ... so that training and test rows hold both.
inline std::string LabelDocument(int n) {
  Var a{"Independentvariable", "a", {}, std::to_string(n)};
  Var b{"Independentvariable", "b", {}, std::to_string(n)};
  Var label{"Dependentvariable", "label", {}, std::to_string(n)};
  for (int i = 0; i < n; ++i) {
    const int high = 6 + i % 4, low = 1 + i % 3;
    const bool one = i % 2 == 0;
    a.values.push_back(std::to_string(one ? high : low));
    b.values.push_back(std::to_string(one ? low : high));
    label.values.push_back(one ? "1" : "0");
  }
  return Document({{a, b, label}});
}

// An orchestrator that records its requests and answers a small record.
class StubOrchestrator {
 public:
  explicit StubOrchestrator(std::string algo_suffix) : suffix_(std::move(algo_suffix)) {}
  train::TrainingOutcome operator()(const train::TrainingRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    const std::string base = request.filename.substr(request.filename.rfind('/') + 1);
    const std::string key = base.substr(0, base.rfind('.')) + "_json";
    Json record;
    record["Algokey"] = key;
    record["Algo"] = key + suffix_;
    record["DependentVariable"] = request.depvar;
    record["Filename"] = request.filename;
    return {core::Status::Ok(), core::json::MarshalIndent(record), key, key + suffix_};
  }
  std::vector<train::TrainingRequest> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  std::string suffix_;
  std::mutex mutex_;
  std::vector<train::TrainingRequest> requests_;
};

struct Stubs {
  std::shared_ptr<StubOrchestrator> regression = std::make_shared<StubOrchestrator>("lrg");
  std::shared_ptr<StubOrchestrator> classification = std::make_shared<StubOrchestrator>("lgt");
  moraytraining::Orchestrators orchestrators() const {
    auto r = regression;
    auto c = classification;
    return {[r](const train::TrainingRequest& q) { return (*r)(q); },
            [c](const train::TrainingRequest& q) { return (*c)(q); }};
  }
};

// Standard output written while fn runs.
template <typename Fn>
std::string CaptureOutput(Fn&& fn) {
  ::testing::internal::CaptureStdout();
  fn();
  return ::testing::internal::GetCapturedStdout();
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Empty stream settings and no settings-file keys in the environment.
inline void ClearStreamSettings() {
  for (const char* key : {"SASLMECHANISM", "ONPREM", "LOGSTREAMTOPIC", "KAFKA_CONNECT_BOOTSTRAP_SERVERS"})
    unsetenv(key);
  streamutils::ResetStreamSettings();
}

// The member names of a JSON object text in the order they are written.
inline std::vector<std::string> MemberOrder(const std::string& text) {
  std::vector<std::string> keys;
  Json object = Json::parse(text, nullptr, false);
  if (!object.is_object()) return keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Today's local date as MM/DD/YYYY, worked out here independently.
inline std::string TodayMMDDYYYY() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[48];
  snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  return text;
}

}  // namespace moraytest
