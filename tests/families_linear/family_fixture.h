// Shared set-up of the linear family tests: a models folder of its own, a
// model passphrase, and small data sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/globals.h"
#include "data/accuracy.h"
#include "support/temp_dir.h"

namespace familytest {

using Rows = std::vector<std::vector<double>>;

struct Data {
  Rows x;
  std::vector<double> y;
};

// y = 3a + 2b + 7 (plus noise of the given size) on rows a in [1, 10), b in [1, 5).
inline Data LinearData(int n, double noise, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> a(1, 10), b(1, 5), e(-noise, noise);
  Data d;
  for (int i = 0; i < n; ++i) {
    const double ai = a(rng), bi = b(rng);
    d.x.push_back({ai, bi});
    d.y.push_back(3 * ai + 2 * bi + 7 + (noise > 0 ? e(rng) : 0));
  }
  return d;
}

// The accuracies between which a trained model must land on a test set: the
// true formula's (the best any model can reach through the noise) and that of
// predicting the training mean everywhere (what a model that learnt nothing
// reaches).
struct Bars {
  double truth = 0;
  double mean = 0;
};
// A trained model's accuracy lies above truth - kTruthMargin and above
// mean + kMeanMargin.
inline constexpr double kTruthMargin = 0.02;
inline constexpr double kMeanMargin = 0.1;

inline Bars KnownBars(const Data& train, const Data& test, const std::function<double(const std::vector<double>&)>& truth) {
  double sum = 0;
  for (double v : train.y) sum += v;
  const std::vector<double> means(test.y.size(), sum / static_cast<double>(train.y.size()));
  std::vector<double> exact;
  for (const auto& row : test.x) exact.push_back(truth(row));
  return {algoutils::Forecastaccuracy(test.y, exact, 0.5), algoutils::Forecastaccuracy(test.y, means, 0.5)};
}

class FamilyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = core::globals::Settings().modelpassphrase;
    core::globals::Settings().modelpassphrase = "pass-word";
  }
  void TearDown() override { core::globals::Settings().modelpassphrase = saved_; }

  std::string Folder() const { return dir_.path().string(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  bool Exists(const std::string& name) const { return core::FileExists(File(name)); }
  std::string Read(const std::string& name) const { return testsupport::ReadText(File(name)); }

  // Flips one byte in the middle of a file, as a damaged disk would.
  void Damage(const std::string& name) const {
    std::string bytes = Read(name);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
    std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
  }

  testsupport::TempDir dir_;

 private:
  std::string saved_;
};

}  // namespace familytest
