// The candidate solution that the evolutionary search evolves. The caller
// supplies the concrete type; the search only clones, recombines, mutates and
// scores genomes. Lower fitness is better.
#pragma once

#include <memory>
#include <string>

#include "core/random.h"
#include "core/status.h"

namespace breed {

class Genome {
 public:
  virtual ~Genome() = default;

  // An independent copy.
  virtual std::unique_ptr<Genome> Clone() const = 0;
  // Recombines this genome with other; both may change. A genome of another
  // concrete type is the caller's fault; implementations may leave both as they are.
  virtual void Crossover(Genome& other, core::Rng& rng) = 0;
  // The fitness, lower is better. Must be safe to run concurrently on distinct
  // genomes that share read-only data.
  virtual core::Result<double> Evaluate() = 0;
  // Changes this genome at random.
  virtual void Mutate(core::Rng& rng) = 0;
  // The genome's display text, used when individuals are printed.
  virtual std::string String() const = 0;
};

}  // namespace breed
