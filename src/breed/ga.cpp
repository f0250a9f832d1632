/*
 * Builds and scores the starting populations one after another, then breeds them in parallel, one
 * task per population, until the generation count is reached or EarlyStop answers true. Each
 * generation may first migrate individuals, then waits for the tasks, and only then merges every
 * population into the hall of fame. A task works on its own population and generator, while the
 * hall of fame and the search's counters are touched outside the tasks. Populations must be sorted
 * before the merge, because it looks only at their first entries.
 */
#include "breed/ga.h"

#include <fmt/printf.h>

#include <limits>
#include <mutex>

#include "breed/random_id.h"
#include "breed/task_group.h"

namespace breed {

namespace {
// Populations are bred on parallel tasks; their log lines go out one at a time.
std::mutex log_mutex;
}  // namespace

core::Status ValidateConfig(GAConfig& config) {
  // The generator is made before the checks, so config holds one even when a later check fails.
  if (!config.RNG) config.RNG = std::make_shared<core::Rng>(core::ClockSeed());
  if (config.NPops == 0) return core::Error("NPops has to be strictly higher than 0");
  if (config.PopSize == 0) return core::Error("PopSize has to be strictly higher than 0");
  if (config.NGenerations == 0) return core::Error("NGenerations has to be strictly higher than 0");
  if (config.HofSize == 0) return core::Error("HofSize has to be strictly higher than 0");
  if (!config.Model) return core::Error("model has to be provided");
  RETURN_IF_ERROR(config.Model->Validate());
  if (config.Migrator) {
    RETURN_IF_ERROR(config.Migrator->Validate());
    // Evolve takes Generations modulo this value, so zero would divide by zero.
    if (config.MigFrequency == 0) return core::Error("MigFrequency should be higher than 0");
  }
  if (config.Speciator) RETURN_IF_ERROR(config.Speciator->Validate());
  return core::Status::Ok();
}

core::Result<GA> NewGA(GAConfig config) {
  RETURN_IF_ERROR(ValidateConfig(config));
  return GA(std::move(config));
}

void UpdateHallOfFame(Individuals& hallOfFame, const Individuals& population, core::Rng& rng) {
  const size_t offered = std::min(hallOfFame.size(), population.size());
  for (size_t p = 0; p < offered; ++p) {
    const Individual& candidate = population[p];
    for (size_t i = 0; i < hallOfFame.size(); ++i) {
      // With a hall of 1, 3, +inf and a population of 2, 3, 4, the 2 goes before the 3 and pushes
      // out +inf; the candidates 3 and 4 then find no strictly worse entry and are dropped. A NaN
      // candidate never enters, since the comparison is false.
      if (hallOfFame[i].Fitness > candidate.Fitness) {
        hallOfFame.pop_back();
        hallOfFame.insert(hallOfFame.begin() + static_cast<std::ptrdiff_t>(i), candidate.Clone(rng));
        break;
      }
    }
  }
}

std::string PopulationLogLine(const Population& population) {
  return fmt::sprintf("pop_id=%s min=%f max=%f avg=%f std=%f", population.ID, FitMin(population.Individuals),
                      FitMax(population.Individuals), FitAvg(population.Individuals), FitStd(population.Individuals));
}

void GA::Log(const Population& population) const {
  if (!Logger) return;
  const std::string line = PopulationLogLine(population);
  // The line is formatted before locking, so tasks wait for each other only while the logger runs.
  std::lock_guard<std::mutex> lock(log_mutex);
  Logger(line);
}

core::Status GA::Minimize(const NewGenomeFunc& newGenome) {
  RETURN_IF_ERROR(Initialize(newGenome));
  for (unsigned generation = 0; generation < NGenerations; ++generation) {
    if (EarlyStop && EarlyStop(*this)) break;
    RETURN_IF_ERROR(Evolve());
  }
  return core::Status::Ok();
}

core::Status GA::Initialize(const NewGenomeFunc& newGenome) {
  // Needed again because a GA can be constructed or changed without NewGA; it also guarantees the
  // RNG used below.
  RETURN_IF_ERROR(ValidateConfig(*this));
  if (!newGenome) return core::Error("a genome maker has to be provided");
  Age = std::chrono::nanoseconds{0};
  Generations = 0;
  Populations.clear();
  HallOfFame.clear();
  for (unsigned p = 0; p < NPops; ++p) {
    Populations.emplace_back();
    Population& population = Populations.back();
    // Seeds are drawn here in population order, so what a population draws while breeding does not
    // depend on how the parallel tasks interleave.
    population.RNG = std::make_shared<core::Rng>(static_cast<uint64_t>(RNG->Int63()));
    population.Individuals.reserve(PopSize);
    for (unsigned i = 0; i < PopSize; ++i) {
      population.Individuals.push_back(NewIndividual(newGenome(*population.RNG), *population.RNG));
    }
    population.ID = RandomID(kPopulationIDLength, *population.RNG);
    RETURN_IF_ERROR(Evaluate(population.Individuals, ParallelEval));
    SortByFitness(population.Individuals);
    Log(population);
  }
  // With HofSize 5 and a single population of 2, at most two slots are filled here and the others
  // stay without a genome.
  HallOfFame.resize(HofSize);  // empty entries, fitness +inf
  for (Population& population : Populations) {
    UpdateHallOfFame(HallOfFame, population.Individuals, *population.RNG);
  }
  if (Callback) Callback(*this);
  return core::Status::Ok();
}

core::Status GA::BreedPopulation(Population& population, std::chrono::steady_clock::time_point start) const {
  if (Speciator) {
    ASSIGN_OR_RETURN(std::vector<Individuals> species,
                     Speciator->Apply(std::move(population.Individuals), *population.RNG));
    population.Individuals.clear();
    for (Individuals& members : species) {
      Population sub;
      sub.Individuals = std::move(members);
      sub.Age = population.Age;
      sub.Generations = population.Generations;
      sub.ID = RandomID(population.ID.size(), *population.RNG);
      // Sharing the generator needs no lock, because the species are bred one after another within
      // this task.
      sub.RNG = population.RNG;
      RETURN_IF_ERROR(Model->Apply(sub));
      for (Individual& individual : sub.Individuals) population.Individuals.push_back(std::move(individual));
    }
  } else {
    RETURN_IF_ERROR(Model->Apply(population));
  }
  RETURN_IF_ERROR(Evaluate(population.Individuals, ParallelEval));
  // Restores best-first order after breeding, which UpdateHallOfFame relies on.
  SortByFitness(population.Individuals);
  // The start is taken in Evolve before migration, so this time includes migration and any wait
  // for a worker.
  population.Age += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  ++population.Generations;
  Log(population);
  return core::Status::Ok();
}

core::Status GA::Evolve() {
  const auto start = std::chrono::steady_clock::now();
  ++Generations;
  // Generations is already incremented, so a MigFrequency of 5 migrates in generations 5, 10 and
  // so on. Testing Migrator first keeps the modulo from running with an unchecked zero.
  if (Populations.size() > 1 && Migrator && Generations % MigFrequency == 0) {
    Migrator->Apply(Populations, *RNG);
  }
  TaskGroup tasks;
  for (Population& population : Populations) {
    // The reference stays valid because Populations is not resized before Wait returns.
    tasks.Go([this, &population, start] { return BreedPopulation(population, start); });
  }
  // On an error the hall of fame, Age and Callback are skipped, although Generations has already
  // counted this round.
  RETURN_IF_ERROR(tasks.Wait());
  for (Population& population : Populations) {
    UpdateHallOfFame(HallOfFame, population.Individuals, *population.RNG);
  }
  Age += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  if (Callback) Callback(*this);
  return core::Status::Ok();
}

}  // namespace breed
