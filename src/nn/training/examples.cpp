/*
 * Shuffles and splits examples using the process-wide random source. Shuffle and PassOverShuffle
 * share one drawing loop, so for equal n they advance the source alike.
 */
#include "nn/training/examples.h"

#include "core/random.h"

namespace cortex::training {

namespace {

// Shuffle's draws: for i = 0 … n−1 a position j in 0 … i, handed to swap.
template <typename Swap>
void ShuffleDraws(size_t n, Swap swap) {
  for (size_t i = 0; i < n; ++i)
    swap(i, static_cast<size_t>(core::globalrng::Int63n(static_cast<int64_t>(i) + 1)));
}

}  // namespace

void Shuffle(Examples& examples) {
  ShuffleDraws(examples.size(), [&examples](size_t i, size_t j) { std::swap(examples[i], examples[j]); });
}

void PassOverShuffle(size_t n) {
  ShuffleDraws(n, [](size_t, size_t) {});
}

std::pair<Examples, Examples> Split(const Examples& examples, double p) {
  std::pair<Examples, Examples> parts;
  for (const Example& e : examples) {
    // One draw is made per example whatever p is; p = 0 sends all to the second list, p = 1 all to
    // the first.
    if (p > core::globalrng::Float64()) {
      parts.first.push_back(e);
    } else {
      parts.second.push_back(e);
    }
  }
  return parts;
}

}  // namespace cortex::training
