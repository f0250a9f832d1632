/*
 * Breeds as many offspring as there are parents, drawing each one through the selector and leaving
 * changed ones unevaluated for a later scoring pass.
 */
#include "breed/generational_model.h"

namespace breed {

core::Status GenerationalModel::Validate() const {
  if (!Selector) return core::Error("selector has to be provided");
  return core::Status::Ok();
}

core::Status GenerationalModel::Apply(Population& population) const {
  RETURN_IF_ERROR(Validate());
  if (!population.RNG) return core::Error("population " + population.ID + " has no random generator");
  core::Rng& rng = *population.RNG;
  const size_t size = population.Individuals.size();
  // Collected apart, so that every selection still draws from the parents.
  Individuals offspring;
  offspring.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    ASSIGN_OR_RETURN(Selection first, Selector->Apply(1, population.Individuals, rng));
    Individual child = std::move(first.Individuals.front());
    const double u = rng.Float64();
    // One draw decides all three cases: with PMutate 0.2 and PCrossover 0.5, 0.1 mutates, 0.6
    // crosses and 0.9 keeps the clone.
    if (u < PMutate) {
      child.Mutate(rng);
    } else if (u < PMutate + PCrossover) {
      ASSIGN_OR_RETURN(Selection second, Selector->Apply(1, population.Individuals, rng));
      Individual& mate = second.Individuals.front();
      // Crossover may change both genomes; the mate is a clone too, so its parent stays intact.
      if (child.Genome && mate.Genome) child.Genome->Crossover(*mate.Genome, rng);
      child.Evaluated = false;
    }
    offspring.push_back(std::move(child));
  }
  population.Individuals = std::move(offspring);
  return core::Status::Ok();
}

}  // namespace breed
