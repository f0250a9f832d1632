/*
 * Scores, copies, sorts and summarises individuals. The Evaluated flag links these steps: Evaluate
 * sets it together with Fitness, Mutate clears it and Clone carries it over, so a genome is scored
 * again only after a change. Sorting and the sortedness test share one comparison, which lets the
 * minimum and maximum be read from the ends of a sorted list.
 */
#include "breed/individual.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "breed/random_id.h"
#include "breed/task_group.h"

namespace breed {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Less-than on fitness with NaN placed after every number: std::sort needs a
// strict weak ordering, which plain < on doubles is not once NaN appears.
bool FitnessLess(const Individual& a, const Individual& b) {
  if (std::isnan(a.Fitness)) return false;
  if (std::isnan(b.Fitness)) return true;
  return a.Fitness < b.Fitness;
}

core::Status EvaluateRange(Individuals& individuals, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    RETURN_IF_ERROR(individuals[i].Evaluate());
  }
  return core::Status::Ok();
}

}  // namespace

core::Status Individual::Evaluate() {
  if (Evaluated) return core::Status::Ok();
  if (!Genome) return core::Error("individual " + ID + " has no genome");
  core::Result<double> fitness = Genome->Evaluate();
  if (!fitness.ok()) return fitness.status();
  Fitness = *fitness;
  Evaluated = true;
  return core::Status::Ok();
}

void Individual::Mutate(core::Rng& rng) {
  if (Genome) Genome->Mutate(rng);
  // Fitness keeps its old number until the next successful Evaluate; only the flag tells that it
  // no longer belongs to the genome.
  Evaluated = false;
}

Individual Individual::Clone(core::Rng& rng) const {
  Individual copy;
  if (Genome) copy.Genome = Genome->Clone();
  copy.Fitness = Fitness;
  // Carrying the flag over spares an unchanged clone a second scoring.
  copy.Evaluated = Evaluated;
  copy.ID = RandomID(kIndividualIDLength, rng);
  return copy;
}

std::string Individual::String() const {
  const std::string genome = Genome ? Genome->String() : "<nil>";
  if (Evaluated) return fmt::sprintf("%s - %.3f - %s", ID, Fitness, genome);
  // The stored number is withheld here because it may be +inf or date from before a mutation.
  return fmt::sprintf("%s - ??? - %s", ID, genome);
}

Individual NewIndividual(std::unique_ptr<Genome> genome, core::Rng& rng) {
  Individual individual;
  individual.Genome = std::move(genome);
  individual.ID = RandomID(kIndividualIDLength, rng);
  return individual;
}

core::Status Evaluate(Individuals& individuals, bool parallel) {
  const size_t n = individuals.size();
  if (!parallel || n == 0) return EvaluateRange(individuals, 0, n);
  const size_t workers = ProcessorCount();
  // Rounds up: 10 individuals on 4 processors give chunks of 3, 3, 3 and 1, and 3 individuals on 8
  // give three chunks of 1. The empty list is handled above, since a chunk of 0 would be of no
  // use.
  const size_t chunk = (n + workers - 1) / workers;
  TaskGroup tasks;
  for (size_t begin = 0; begin < n; begin += chunk) {
    const size_t end = std::min(n, begin + chunk);
    // The bounds are captured by value because the task runs only in Wait, after the loop has
    // moved on. The ranges do not overlap, so no two tasks write to the same individual.
    tasks.Go([&individuals, begin, end] { return EvaluateRange(individuals, begin, end); });
  }
  return tasks.Wait();
}

void SortByFitness(Individuals& individuals) {
  std::sort(individuals.begin(), individuals.end(), FitnessLess);
}

bool IsSortedByFitness(const Individuals& individuals) {
  return std::is_sorted(individuals.begin(), individuals.end(), FitnessLess);
}

double FitMin(const Individuals& individuals) {
  if (individuals.empty()) return kNaN;
  if (IsSortedByFitness(individuals)) return individuals.front().Fitness;
  double lowest = individuals.front().Fitness;
  for (const Individual& individual : individuals) lowest = std::min(lowest, individual.Fitness);
  return lowest;
}

double FitMax(const Individuals& individuals) {
  if (individuals.empty()) return kNaN;
  // NaN sorts last, so in a sorted list a single NaN becomes the maximum, while the minimum is
  // still a number if there is one.
  if (IsSortedByFitness(individuals)) return individuals.back().Fitness;
  double highest = individuals.front().Fitness;
  for (const Individual& individual : individuals) highest = std::max(highest, individual.Fitness);
  return highest;
}

double FitAvg(const Individuals& individuals) {
  if (individuals.empty()) return kNaN;
  double sum = 0;
  for (const Individual& individual : individuals) sum += individual.Fitness;
  return sum / static_cast<double>(individuals.size());
}

double FitStd(const Individuals& individuals) {
  if (individuals.empty()) return kNaN;
  const double mean = FitAvg(individuals);
  double squares = 0;
  for (const Individual& individual : individuals) {
    // Fitnesses 1 and 3 have mean 2 and squares summing to 2, which gives a deviation of 1. An
    // infinite fitness makes the result NaN, because infinity minus infinity is NaN.
    const double deviation = individual.Fitness - mean;
    squares += deviation * deviation;
  }
  return std::sqrt(squares / static_cast<double>(individuals.size()));
}

std::string String(const Individuals& individuals) {
  std::string text;
  for (size_t i = 0; i < individuals.size(); ++i) {
    if (i > 0) text += '\n';
    text += individuals[i].String();
  }
  return text;
}

}  // namespace breed
