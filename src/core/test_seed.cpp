/*
 * Reads a seed from the environment and fixes the random sequences with it; in other builds the
 * function is empty.
 */
#include "core/test_seed.h"

#ifdef TARN_SANITIZER_BUILD

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/random.h"

namespace core {

void UseTestSeedFromEnvironment() {
  const char* text = std::getenv("TARN_TEST_SEED");
  if (text == nullptr) return;
  uint64_t seed = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, seed);
  // The whole text must be an unsigned 64-bit number: "12x" or "-1" changes nothing.
  if (error != std::errc() || stop != end) return;
  UseFixedClockSeeds(seed);
  globalrng::Seed(seed);
}

}  // namespace core

#else

namespace core {

void UseTestSeedFromEnvironment() {}

}  // namespace core

#endif
