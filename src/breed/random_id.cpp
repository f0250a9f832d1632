/*
 * Turns random bits into letters by rejection, so the same generator state gives the same ID.
 */
#include "breed/random_id.h"

#include <cstdint>

namespace breed {

namespace {
constexpr int kGroupBits = 6;
constexpr uint64_t kGroupMask = (uint64_t{1} << kGroupBits) - 1;
constexpr int kGroupsPerDraw = 63 / kGroupBits;
}  // namespace

std::string RandomID(size_t length, core::Rng& rng) {
  std::string id(length, ' ');
  // This draw happens even for length 0.
  uint64_t cache = static_cast<uint64_t>(rng.Int63());
  int remaining = kGroupsPerDraw;
  for (size_t filled = 0; filled < length;) {
    if (remaining == 0) {
      cache = static_cast<uint64_t>(rng.Int63());
      remaining = kGroupsPerDraw;
    }
    const size_t group = static_cast<size_t>(cache & kGroupMask);
    // Skipping 52 to 63 keeps the letters equally likely; wrapping them round would favour the
    // first twelve.
    if (group < kIDLetters.size()) {
      id[length - 1 - filled] = kIDLetters[group];
      ++filled;
    }
    cache >>= kGroupBits;
    --remaining;
  }
  return id;
}

}  // namespace breed
