// The process-wide generator's stretches and copies, and what a seed fixes.
#include "core/random.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/random_thread.h"

namespace {

// A stretch of draws continues the generator the thread draws from, without
// skipping or repeating a number, and a copy taken in it gives the numbers
// that follow.
TEST(ThisThreadDraws, AStretchAndACopyContinueTheSequenceTheyFind) {
  core::Rng reference(9);
  core::globalrng::Seed(9);
  EXPECT_EQ(core::globalrng::Uint64(), reference.Uint64());
  core::Rng copy;
  uint64_t in_stretch = 0;
  core::globalrng::InOneStretch([&] {
    in_stretch = core::globalrng::Uint64();
    copy = core::globalrng::Copy();
  });
  EXPECT_EQ(in_stretch, reference.Uint64());
  const uint64_t next = reference.Uint64();
  EXPECT_EQ(copy.Uint64(), next);
  EXPECT_EQ(core::globalrng::Uint64(), next);

  // On a thread with its own generator the stretch draws from that one.
  core::Rng own(77), same(77);
  core::globalrng::ThisThreadDraws use(own);
  core::globalrng::InOneStretch([&] { EXPECT_EQ(core::globalrng::Uint64(), same.Uint64()); });
  EXPECT_EQ(core::globalrng::Copy().Uint64(), same.Uint64());
}

// A normal draw is made in pairs, one kept back for the next call; a new seed
// drops it, so the same seed always gives the same normal draws.
TEST(Rng, ASeedAloneFixesTheNormalDrawsThatFollow) {
  core::Rng used(3), fresh(5);
  used.NormFloat64();
  used.Seed(5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(used.NormFloat64(), fresh.NormFloat64()) << i;
}

}  // namespace
