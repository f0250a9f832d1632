// The main of every test binary: each test starts from the same generator
// state, whatever ran before it and whatever the clock says, so that a test's
// random draws are the same on every run.
#include <gtest/gtest.h>

#include "core/random.h"

namespace {

constexpr uint64_t kTestSeed = 20261215;

class FixedSeeds : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    core::UseFixedClockSeeds(kTestSeed);
    core::globalrng::Seed(kTestSeed);
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FixedSeeds);
  return RUN_ALL_TESTS();
}
