// Tournament selection and the reservoir sampling it draws contestants with.
#pragma once

#include <cstddef>
#include <vector>

#include "breed/plugins.h"
#include "core/random.h"
#include "core/status.h"

namespace breed {

// k distinct positions out of 0 .. m-1: start with 0 .. k-1, then for i from k
// to m-1 draw j uniform in 0 .. i and let slot j take i when j < k. The slots
// keep that order. Fails when k > m.
core::Result<std::vector<size_t>> ReservoirSample(size_t k, size_t m, core::Rng& rng);

// Each winner is the fittest of NContestants individuals drawn without
// replacement among those not yet chosen in this call; among equal fitnesses
// the contestant drawn first wins, and no individual wins twice in one call.
struct SelTournament : Selector {
  unsigned NContestants = 0;

  SelTournament() = default;
  explicit SelTournament(unsigned contestants) : NContestants(contestants) {}

  core::Result<Selection> Apply(unsigned n, Individuals& individuals, core::Rng& rng) const override;
  core::Status Validate() const override;
};

}  // namespace breed
