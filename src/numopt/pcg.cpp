#include "numopt/pcg.h"

#include <cmath>

namespace numopt {

namespace {
constexpr unsigned __int128 Make128(uint64_t high, uint64_t low) {
  return (static_cast<unsigned __int128>(high) << 64) | low;
}
// Multiplier and increment of the classic 128-bit generator: the multiplier is
// 1 mod 4 and the increment odd, so the state runs through all 2^128 values.
constexpr unsigned __int128 kMultiplier = Make128(0x2360ED051FC65DA4ULL, 0x4385DF649FCCF645ULL);
constexpr unsigned __int128 kIncrement = Make128(0x5851F42D4C957F2DULL, 0x14057B7EF767814FULL);

uint64_t RotateRight(uint64_t value, unsigned count) {
  return (value >> count) | (value << ((64 - count) & 63));
}
}  // namespace

Pcg::Pcg(uint64_t seed_high, uint64_t seed_low) : state_(Make128(seed_high, seed_low)) {}

uint64_t Pcg::Uint64() {
  state_ = state_ * kMultiplier + kIncrement;
  const uint64_t folded = static_cast<uint64_t>(state_ >> 64) ^ static_cast<uint64_t>(state_);
  return RotateRight(folded, static_cast<unsigned>(state_ >> 122));
}

double Pcg::Float64() { return static_cast<double>(Uint64() >> 11) * 0x1.0p-53; }

double Pcg::NormFloat64() {
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  double u, v, s;
  do {
    u = 2 * Float64() - 1;
    v = 2 * Float64() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  const double scale = std::sqrt(-2 * std::log(s) / s);
  spare_ = v * scale;
  has_spare_ = true;
  return u * scale;
}

}  // namespace numopt
