// The evolutionary search: evolves NPops populations of PopSize individuals for
// NGenerations generations, minimising fitness, and keeps the best individuals
// ever seen in a hall of fame.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "breed/genome.h"
#include "breed/individual.h"
#include "breed/plugins.h"
#include "breed/population.h"
#include "core/random.h"
#include "core/status.h"

namespace breed {

class GA;

struct GAConfig {
  unsigned NPops = 0;        // > 0
  unsigned PopSize = 0;      // > 0
  unsigned NGenerations = 0; // > 0
  unsigned HofSize = 0;      // > 0
  std::shared_ptr<const ::breed::Model> Model;  // required
  bool ParallelEval = false;  // evaluate a population in parallel chunks
  std::shared_ptr<const ::breed::Migrator> Migrator;  // optional
  unsigned MigFrequency = 0;                          // > 0 when a migrator is set
  std::shared_ptr<const ::breed::Speciator> Speciator;  // optional
  // Receives one line per population per generation; calls are serialised.
  std::function<void(const std::string&)> Logger;
  // Called after initialisation and after every generation.
  std::function<void(const GA&)> Callback;
  // Asked before every generation; true stops the search.
  std::function<bool(const GA&)> EarlyStop;
  // The search's generator; NewGA makes a clock-seeded one when absent.
  std::shared_ptr<core::Rng> RNG;
};

// Makes one random genome from a generator.
using NewGenomeFunc = std::function<std::unique_ptr<Genome>(core::Rng&)>;

class GA : public GAConfig {
 public:
  GA() = default;
  explicit GA(GAConfig config) : GAConfig(std::move(config)) {}

  ::breed::Populations Populations;
  Individuals HallOfFame;  // sorted by fitness, best first
  std::chrono::nanoseconds Age{0};
  unsigned Generations = 0;

  // Runs the whole search from scratch (a configuration that NewGA would refuse
  // is refused here too). The first error of an evaluation, the model or a
  // selector ends it; populations and hall of fame keep the state they had reached.
  core::Status Minimize(const NewGenomeFunc& newGenome);

 private:
  core::Status Initialize(const NewGenomeFunc& newGenome);
  core::Status Evolve();
  core::Status BreedPopulation(Population& population, std::chrono::steady_clock::time_point start) const;
  void Log(const Population& population) const;
};

// Makes a missing RNG (seeded from the clock), then checks the configuration
// in a fixed order; each failure has its own text.
core::Status ValidateConfig(GAConfig& config);

// Validates and copies the configuration.
core::Result<GA> NewGA(GAConfig config);

// Offers a population sorted best first to the hall of fame: each of its first
// min(k, size) individuals goes, as a clone, before the first entry that is
// strictly worse (the last entry falls out); equals go behind existing entries.
void UpdateHallOfFame(Individuals& hallOfFame, const Individuals& population, core::Rng& rng);

// "pop_id=%s min=%f max=%f avg=%f std=%f" for one population.
std::string PopulationLogLine(const Population& population);

}  // namespace breed
