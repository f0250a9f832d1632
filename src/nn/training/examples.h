// Training examples and the two ways of reordering them, both drawing from
// the process-wide random source.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace cortex::training {

struct Example {
  std::vector<double> Input;
  std::vector<double> Response;
};

using Examples = std::vector<Example>;

// In place: for i = 0 … n−1, swap element i with a uniformly drawn j in 0 … i.
void Shuffle(Examples& examples);
// The draws Shuffle makes for n examples, in its order, with nothing moved.
void PassOverShuffle(size_t n);

// Walks the examples in order; each goes to the first list when p is above a
// uniform draw from [0, 1), else to the second.
std::pair<Examples, Examples> Split(const Examples& examples, double p);

}  // namespace cortex::training
