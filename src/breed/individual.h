// An individual wraps a genome with its fitness and a random 6-letter ID.
// Individuals own their genomes, so they move but never copy; Clone makes an
// independent copy with a fresh ID.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "breed/genome.h"
#include "core/random.h"
#include "core/status.h"

namespace breed {

struct Individual {
  std::unique_ptr<::breed::Genome> Genome;  // absent only in empty hall-of-fame slots
  double Fitness = std::numeric_limits<double>::infinity();
  bool Evaluated = false;
  std::string ID;

  // Asks the genome for its fitness unless already evaluated. On a genome
  // error nothing is stored and the error is returned.
  core::Status Evaluate();
  // Mutates the genome and marks the individual not evaluated.
  void Mutate(core::Rng& rng);
  // A copy with a cloned genome (none when absent), the same Fitness and
  // Evaluated, and a fresh ID.
  Individual Clone(core::Rng& rng) const;
  // "ID - fitness - genome" with the fitness as "%.3f", or "???" when not evaluated.
  std::string String() const;
};

using Individuals = std::vector<Individual>;

// A not-yet-evaluated individual (fitness +inf) with a fresh 6-letter ID.
Individual NewIndividual(std::unique_ptr<Genome> genome, core::Rng& rng);

// Evaluates every individual. Sequentially: in list order, stopping at the
// first error. In parallel: consecutive chunks of ceil(n / processors)
// individuals, one task each; all tasks finish and the first error is returned.
core::Status Evaluate(Individuals& individuals, bool parallel);

// Ascending by fitness; the order among equal fitnesses is not defined. A NaN
// fitness sorts after every number so that the ordering stays well defined.
void SortByFitness(Individuals& individuals);
bool IsSortedByFitness(const Individuals& individuals);

// Lowest and highest fitness (first and last when sorted, else a scan), mean,
// and standard deviation (population variance: divided by n). NaN when empty.
double FitMin(const Individuals& individuals);
double FitMax(const Individuals& individuals);
double FitAvg(const Individuals& individuals);
double FitStd(const Individuals& individuals);

// The individuals' texts joined by line breaks, none at the end.
std::string String(const Individuals& individuals);

}  // namespace breed
