// A population: individuals evolved together with their own random generator,
// so that populations can be bred in parallel without sharing a generator.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "breed/individual.h"
#include "core/random.h"

namespace breed {

struct Population {
  ::breed::Individuals Individuals;
  std::chrono::nanoseconds Age{0};  // total time spent evolving it
  unsigned Generations = 0;
  std::string ID;                    // 3 letters
  std::shared_ptr<core::Rng> RNG;    // shared only with the species bred from it
};

using Populations = std::vector<Population>;

}  // namespace breed
