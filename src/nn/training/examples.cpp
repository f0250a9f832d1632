#include "nn/training/examples.h"

#include "core/random.h"

namespace cortex::training {

void Shuffle(Examples& examples) {
  for (size_t i = 0; i < examples.size(); ++i) {
    const size_t j = static_cast<size_t>(core::globalrng::Int63n(static_cast<int64_t>(i) + 1));
    std::swap(examples[i], examples[j]);
  }
}

std::pair<Examples, Examples> Split(const Examples& examples, double p) {
  std::pair<Examples, Examples> parts;
  for (const Example& e : examples) {
    if (p > core::globalrng::Float64()) {
      parts.first.push_back(e);
    } else {
      parts.second.push_back(e);
    }
  }
  return parts;
}

}  // namespace cortex::training
