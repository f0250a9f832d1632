// The plug-ins of the search: how one generation is bred (Model), how parents
// are picked (Selector), how populations exchange individuals (Migrator) and
// how a population is split into species (Speciator). Apply of Model, Selector
// and Speciator runs concurrently for distinct populations, so they must not
// change shared state.
#pragma once

#include <vector>

#include "breed/individual.h"
#include "breed/population.h"
#include "core/random.h"
#include "core/status.h"

namespace breed {

class Model {
 public:
  virtual ~Model() = default;
  // Replaces the population's individuals by the next generation, drawing from
  // the population's own generator.
  virtual core::Status Apply(Population& population) const = 0;
  virtual core::Status Validate() const = 0;
};

// What a selector returns: clones of the chosen individuals (fresh IDs) and
// their positions in the input list.
struct Selection {
  ::breed::Individuals Individuals;
  std::vector<size_t> Positions;
};

class Selector {
 public:
  virtual ~Selector() = default;
  // Chooses n individuals; may evaluate individuals that are not evaluated yet.
  virtual core::Result<Selection> Apply(unsigned n, Individuals& individuals, core::Rng& rng) const = 0;
  virtual core::Status Validate() const = 0;
};

class Migrator {
 public:
  virtual ~Migrator() = default;
  // Exchanges individuals between the populations; runs on the search's thread.
  virtual void Apply(Populations& populations, core::Rng& rng) const = 0;
  virtual core::Status Validate() const = 0;
};

class Speciator {
 public:
  virtual ~Speciator() = default;
  // Splits the individuals (handed over) into species, each bred separately.
  virtual core::Result<std::vector<Individuals>> Apply(Individuals individuals, core::Rng& rng) const = 0;
  virtual core::Status Validate() const = 0;
};

}  // namespace breed
