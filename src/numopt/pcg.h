// A permuted congruential generator: a 128-bit linear congruential state whose
// output is the xor of its halves rotated by the top bits (XSL-RR). Seeded with
// two 64-bit words, the high and low halves of the initial state.
#pragma once

#include <cstdint>

namespace numopt {

class Pcg {
 public:
  Pcg(uint64_t seed_high, uint64_t seed_low);

  uint64_t Uint64();
  // Uniform in [0, 1).
  double Float64();
  // Standard normal (polar method; the second value of a pair is kept for the next call).
  double NormFloat64();

 private:
  unsigned __int128 state_;
  bool has_spare_ = false;
  double spare_ = 0;
};

}  // namespace numopt
