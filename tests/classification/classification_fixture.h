// Shared set-up of the classification tests: a folder of their own, a model
// passphrase, and small two-class data sets.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/globals.h"
#include "support/temp_dir.h"

namespace classtest {

using Rows = std::vector<std::vector<double>>;

struct Data {
  Rows x;
  std::vector<double> y;
};

// Two inputs a, b in [1, 10); label 1 when a exceeds b. Rows closer than 1 to
// the line a == b are left out, so a boundary through the origin separates
// the classes cleanly also after the rows are scaled to unit length. The
// labels alternate 1, 0, 1, ... so that any two neighbouring rows hold both.
inline Data TwoColumnData(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> value(1, 10);
  Data d;
  while (static_cast<int>(d.y.size()) < n) {
    const double a = value(rng), b = value(rng);
    const bool wantOne = d.y.size() % 2 == 0;
    if (std::fabs(a - b) < 1 || (a > b) != wantOne) continue;
    d.x.push_back({a, b});
    d.y.push_back(a > b ? 1 : 0);
  }
  return d;
}

// One input in [-5, 5); label 1 when it is positive; labels alternate as above.
inline Data OneColumnData(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> value(-5, 5);
  Data d;
  while (static_cast<int>(d.y.size()) < n) {
    const double a = value(rng);
    if (std::fabs(a) < 0.5 || (a > 0) != (d.y.size() % 2 == 0)) continue;
    d.x.push_back({a});
    d.y.push_back(a > 0 ? 1 : 0);
  }
  return d;
}

// The CSV form: a Date column, the inputs named a, b, ... and the label column.
inline std::string CsvText(const Data& d, const std::string& label = "label") {
  std::string text = "Date";
  for (size_t c = 0; c < d.x.front().size(); ++c) text += "," + std::string(1, static_cast<char>('a' + c));
  text += "," + label + "\n";
  for (size_t r = 0; r < d.x.size(); ++r) {
    text += "d" + std::to_string(r);
    for (double v : d.x[r]) text += "," + std::to_string(v);
    text += "," + std::to_string(static_cast<int>(d.y[r])) + "\n";
  }
  return text;
}

class ClassTest : public ::testing::Test {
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

}  // namespace classtest
