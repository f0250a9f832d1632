// Shared set-up of the linear family tests: a models folder of its own, a
// model passphrase, and small data sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/globals.h"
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
