// A running tarn holding a model of every family, each under a key of its
// own: one regression training (the linear, ridge, formula and boosting
// families) and one two-class training (logistic regression and the
// network), then one record per family naming that family's model (a copy of
// the training's record and its target statistics), so that every family can
// be asked by key. Also the fixed rows the tests predict.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "support/tarn_server.h"
#include "support/temp_dir.h"

namespace testsupport {

struct FamilyKey {
  std::string suffix;      // the family's model-name suffix, e.g. "_jsonlgr"
  std::string key;         // the record naming that family's model
  std::string islogistic;  // as /vantapredict is asked for it
};

inline constexpr char kTrainedPassphrase[] = "serving-elsewhere-passphrase";

// Regression: y = 3a + 2 b c + 7 with a little noise; two classes: label 1
// when a exceeds b (c explains nothing).
inline std::string RegressionCsv() {
  std::mt19937_64 rng(38);
  std::uniform_real_distribution<double> a(1, 10), b(1, 5), c(0, 3), noise(-0.2, 0.2);
  std::string csv = "Date,a,b,c,Y\n";
  for (int i = 0; i < 60; ++i) {
    const double ai = a(rng), bi = b(rng), ci = c(rng);
    char line[160];
    std::snprintf(line, sizeof line, "d%d,%.3f,%.3f,%.3f,%.3f\n", i, ai, bi, ci,
                  3 * ai + 2 * bi * ci + 7 + noise(rng));
    csv += line;
  }
  return csv;
}

inline std::string ClassesCsv() {
  std::mt19937_64 rng(83);
  std::uniform_real_distribution<double> value(1, 10), c(0, 3);
  std::string csv = "Date,a,b,c,label\n";
  for (int i = 0; i < 80;) {
    const double a = value(rng), b = value(rng), ci = c(rng);
    if (a - b < 1 && b - a < 1) continue;
    char line[160];
    std::snprintf(line, sizeof line, "d%d,%.3f,%.3f,%.3f,%d\n", i, a, b, ci, a > b ? 1 : 0);
    csv += line;
    ++i;
  }
  return csv;
}

// Copies models/<trained>_.info (and its statistics files, when there) to a
// record of key naming model.
inline void WriteRecordFor(const TempDir& dir, const std::string& trained, const std::string& key,
                           const std::string& model) {
  nlohmann::json record = nlohmann::json::parse(ReadText(dir.File("models/" + trained + "_.info")));
  record["Algo"] = model;
  record["Algokey"] = key;
  WriteText(dir.File("models/" + key + "_.info"), record.dump(1));
  for (const char* statistic : {"_.ymean", "_.ystd"}) {
    const std::string from = dir.File("models/" + trained + statistic);
    if (std::filesystem::exists(from)) WriteText(dir.File("models/" + key + statistic), ReadText(from));
  }
}

// Starts tarn in dir and trains both sets; every family's key, or a failure.
inline std::unique_ptr<TarnServer> StartWithEveryFamily(const TempDir& dir, std::vector<FamilyKey>& keys) {
  std::filesystem::create_directories(dir.File("models"));
  WriteText(dir.File("reg.csv"), RegressionCsv());
  WriteText(dir.File("cls.csv"), ClassesCsv());
  auto started = TarnServer::Start(dir.path(), TarnOptions().Env(std::string("MODELPASSPHRASE=") +
                                                                 kTrainedPassphrase + "\nMORAYDEBUG=1\n"));
  EXPECT_TRUE(started.ok()) << started.message();
  if (!started.ok()) return nullptr;
  std::unique_ptr<TarnServer> tarn = std::move(*started);
  EXPECT_EQ(tarn->Get("/training?csvfile=reg.csv&depvar=Y&modelruns=2").status, 200);
  EXPECT_EQ(tarn->Get("/training?csvfile=cls.csv&depvar=label&modelruns=2&classify=1").status, 200);
  const std::vector<FamilyKey> all = {{"_jsonlgr", "reg_lgr", "0"}, {"_jsonlrg", "reg_lrg", "0"},
                                      {"_jsonrdg", "reg_rdg", "0"}, {"_jsongp", "reg_gp", "0"},
                                      {"_jsongb", "reg_gb", "0"},   {"_jsonlgt", "cls_lgt", "1"},
                                      {"_jsonnn", "cls_nn", "1"}};
  for (const FamilyKey& family : all) {
    const std::string trained = family.key.substr(0, 3) + "_json";
    const std::string model = trained + family.suffix.substr(5);
    EXPECT_TRUE(std::filesystem::exists(dir.File("models/" + model))) << model;
    WriteRecordFor(dir, trained, family.key, model);
  }
  keys = all;
  return tarn;
}

// Rows of a, b, c to predict: inside the training ranges and far outside
// (where the plausibility check replaces regression predictions).
inline std::vector<std::vector<double>> FixedRows() {
  std::vector<std::vector<double>> rows;
  std::mt19937_64 rng(3838);
  std::uniform_real_distribution<double> a(0, 11), b(0, 6), c(-0.5, 3.5);
  for (int i = 0; i < 12; ++i) rows.push_back({a(rng), b(rng), c(rng)});
  rows.push_back({0, 0, 0});
  rows.push_back({100, 1, 1});
  rows.push_back({-50, 20, -3});
  rows.push_back({2.5, 2.5, 2.5});
  return rows;
}

// A row as input text: "%.6g" values joined by ",".
inline std::string RowText(const std::vector<double>& row) {
  std::string text;
  for (double v : row) {
    char value[32];
    std::snprintf(value, sizeof value, "%.6g", v);
    text += (text.empty() ? "" : ",") + std::string(value);
  }
  return text;
}

// /vantapredict's Vantaprediction for row, or NaN (with a failure) when none came.
inline double Vantaprediction(TarnServer& tarn, const FamilyKey& family, const std::vector<double>& row) {
  const Reply reply = tarn.Get("/vantapredict?algokey=" + family.key + "&islogistic=" + family.islogistic +
                               "&inputdata=" + RowText(row));
  const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
  EXPECT_TRUE(answer.is_object() && answer.contains("Vantaprediction")) << family.key << ": " << reply.body;
  if (!answer.is_object() || !answer.contains("Vantaprediction")) return std::nan("");
  return answer["Vantaprediction"].get<double>();
}

// The tests of a suite share one such service, started before the first.
class EveryFamilySuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    tarn_ = StartWithEveryFamily(*dir_, keys_).release();
  }
  static void TearDownTestSuite() {
    delete tarn_;
    tarn_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(tarn_, nullptr); }

  inline static TempDir* dir_ = nullptr;
  inline static TarnServer* tarn_ = nullptr;
  inline static std::vector<FamilyKey> keys_;
};

}  // namespace testsupport
