/*
 * Exercises the genetic algorithm through its public calls: NewGA checks a configuration, Minimize
 * runs the search, and UpdateHallOfFame keeps the best individuals. Tests that run a search start
 * from BaseConfig, change what the case needs, pass it to NewGA and hand the result a genome
 * maker. Stub models, migrators and speciators take the place of real parts to inject errors or
 * record how the search calls them. Fixed seeds make the searches repeatable, which the
 * comparisons between runs and the convergence limits rely on.
 */
#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <regex>

#include "breed/ga.h"
#include "breed/generational_model.h"
#include "breed/random_id.h"
#include "breed/selection.h"
#include "toy_genomes.h"

namespace {

using breed::GA;
using breed::GAConfig;
using breed::Individuals;
using breedtest::ScriptedGenome;
using breedtest::VectorGenome;

// The fitness of a hall of fame entry that has not been filled yet, which makes any finite fitness
// better than it.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A model that fails validation or application on request.
struct StubModel : breed::Model {
  // Empty means valid; otherwise this is the message Validate returns. The other stubs use the
  // same convention.
  std::string validate_error;
  unsigned fail_at_generation = 0;  // 0: never
  core::Status Apply(breed::Population& population) const override {
    // A population's count still holds the finished generations while the model runs, so adding 1
    // gives the generation being bred. With fail_at_generation 3, the error comes when the count
    // is 2.
    if (fail_at_generation != 0 && population.Generations + 1 == fail_at_generation) {
      return core::Error("model broke");
    }
    // The population is left as it was, so a search with this stub carries on without breeding.
    return core::Status::Ok();
  }
  core::Status Validate() const override {
    return validate_error.empty() ? core::Status::Ok() : core::Error(validate_error);
  }
};

// Records when migration happens. The recording members are mutable because the interface makes
// Apply const.
struct StubMigrator : breed::Migrator {
  std::string validate_error;
  mutable std::vector<unsigned> calls;  // the generation count seen at each call
  // Set by the test after NewGA, since the GA does not exist before. While it is null, calls are
  // recorded as 0.
  mutable const GA* ga = nullptr;
  // Needs at least two populations with an individual each, because it indexes both without a
  // check.
  void Apply(breed::Populations& populations, core::Rng&) const override {
    calls.push_back(ga ? ga->Generations : 0);
    // Swap the best individuals of the first two populations.
    std::swap(populations[0].Individuals[0], populations[1].Individuals[0]);
  }
  core::Status Validate() const override {
    return validate_error.empty() ? core::Status::Ok() : core::Error(validate_error);
  }
};

// Splits a population into halves.
struct HalvingSpeciator : breed::Speciator {
  std::string validate_error;
  // Takes the individuals by value and moves them out, so nothing is cloned and order is kept
  // within each half. With an odd number the second half is larger: 5 individuals split into 2 and
  // 3.
  core::Result<std::vector<Individuals>> Apply(Individuals individuals, core::Rng&) const override {
    std::vector<Individuals> species(2);
    for (size_t i = 0; i < individuals.size(); ++i) {
      species[i < individuals.size() / 2 ? 0 : 1].push_back(std::move(individuals[i]));
    }
    return species;
  }
  core::Status Validate() const override {
    return validate_error.empty() ? core::Status::Ok() : core::Error(validate_error);
  }
};

// Records which (sub)populations a model was applied to, then breeds them.
struct RecordingModel : breed::Model {
  breed::GenerationalModel inner;
  // Guards applied, so the model can be called for several populations at once.
  mutable std::mutex mutex;
  // ID, size and generator of each population seen. The generator is kept as an address just to
  // tell which one it is.
  mutable std::vector<std::tuple<std::string, size_t, const core::Rng*>> applied;
  core::Status Apply(breed::Population& population) const override {
    {
      // The inner block releases the lock before breeding starts, so it covers no more than the
      // append.
      std::lock_guard<std::mutex> lock(mutex);
      applied.emplace_back(population.ID, population.Individuals.size(), population.RNG.get());
    }
    return inner.Apply(population);
  }
  core::Status Validate() const override { return core::Status::Ok(); }
};

// The tournament draws 3 contestants, so populations bred with this model need at least 3
// individuals.
std::shared_ptr<breed::GenerationalModel> Generational(double p_mutate = 0.5, double p_crossover = 0.3) {
  auto model = std::make_shared<breed::GenerationalModel>();
  model->Selector = std::make_shared<breed::SelTournament>(3);
  model->PMutate = p_mutate;
  model->PCrossover = p_crossover;
  return model;
}

// A valid, repeatable configuration. The generator is held by a shared pointer, so copies of one
// config share its state. Tests that compare runs therefore call this function again for each run.
GAConfig BaseConfig(uint64_t seed = 42) {
  GAConfig config;
  config.NPops = 2;
  config.PopSize = 30;
  config.NGenerations = 20;
  config.HofSize = 3;
  config.Model = Generational();
  config.RNG = std::make_shared<core::Rng>(seed);
  return config;
}

// The dimension count is captured by value, so the returned function stays usable after this call
// ends.
breed::NewGenomeFunc VectorMaker(size_t dimensions) {
  return [dimensions](core::Rng& rng) { return VectorGenome::Random(dimensions, rng); };
}

TEST(NewGA, ConfigurationErrorsInOrder) {
  // Many cases break two settings at once and expect the message of the one checked first. With
  // both NPops and PopSize at 0, for example, the NPops message must win. Reordering the checks in
  // NewGA would fail here.
  struct Case {
    const char* name;
    std::function<void(GAConfig&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"no populations", [](GAConfig& c) { c.NPops = 0; c.PopSize = 0; }, "NPops has to be strictly higher than 0"},
      {"population size before generations", [](GAConfig& c) { c.PopSize = 0; c.NGenerations = 0; },
       "PopSize has to be strictly higher than 0"},
      {"no generations", [](GAConfig& c) { c.NGenerations = 0; c.HofSize = 0; },
       "NGenerations has to be strictly higher than 0"},
      {"no hall of fame", [](GAConfig& c) { c.HofSize = 0; c.Model = nullptr; },
       "HofSize has to be strictly higher than 0"},
      {"no model", [](GAConfig& c) { c.Model = nullptr; }, "model has to be provided"},
      {"model refuses",
       [](GAConfig& c) {
         auto model = std::make_shared<StubModel>();
         model->validate_error = "bad model";
         c.Model = model;
         // The migrator is invalid too, which shows that the model is validated before it.
         auto migrator = std::make_shared<StubMigrator>();
         migrator->validate_error = "bad migrator";
         c.Migrator = migrator;
       },
       "bad model"},
      {"migrator refuses",
       [](GAConfig& c) {
         auto migrator = std::make_shared<StubMigrator>();
         migrator->validate_error = "bad migrator";
         c.Migrator = migrator;
         // A zero frequency would be an error of its own, but the migrator's refusal comes first.
         c.MigFrequency = 0;
       },
       "bad migrator"},
      {"migration frequency",
       [](GAConfig& c) {
         // This migrator is valid, so the checks get as far as the frequency. The bad speciator
         // below must not be reached.
         c.Migrator = std::make_shared<StubMigrator>();
         c.MigFrequency = 0;
         auto speciator = std::make_shared<HalvingSpeciator>();
         speciator->validate_error = "bad speciator";
         c.Speciator = speciator;
       },
       "MigFrequency should be higher than 0"},
      {"speciator refuses",
       [](GAConfig& c) {
         auto speciator = std::make_shared<HalvingSpeciator>();
         speciator->validate_error = "bad speciator";
         c.Speciator = speciator;
       },
       "bad speciator"},
      {"model without selector", [](GAConfig& c) { c.Model = std::make_shared<breed::GenerationalModel>(); },
       "selector has to be provided"},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh valid configuration, so the changes do not add up.
    GAConfig config = BaseConfig();
    c.change(config);
    EXPECT_EQ(breed::NewGA(config).message(), c.message) << c.name;
  }
}

TEST(NewGA, AcceptsAValidConfigurationAndMakesAMissingGenerator) {
  GAConfig config = BaseConfig();
  config.RNG = nullptr;
  config.Migrator = std::make_shared<StubMigrator>();
  config.MigFrequency = 2;
  core::Result<GA> ga = breed::NewGA(config);
  ASSERT_TRUE(ga.ok()) << ga.message();
  // NewGA fills in a generator when none is given, so a search can run without one being
  // configured.
  EXPECT_NE(ga->RNG, nullptr);
  EXPECT_EQ(ga->PopSize, 30u);
}

TEST(HallOfFame, SizeOneKeepsTheEarlierOfEqualFitnesses) {
  core::Rng rng(1);
  Individuals hall(1);
  Individuals first;
  first.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(2.0), rng));
  // The hall compares stored fitnesses, so individuals are evaluated before they are offered.
  ASSERT_TRUE(first[0].Evaluate().ok());
  breed::UpdateHallOfFame(hall, first, rng);
  ASSERT_NE(hall[0].Genome, nullptr);
  const std::string kept = hall[0].ID;
  EXPECT_NE(kept, first[0].ID);  // a clone, not the population's individual

  Individuals equal;
  equal.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(2.0), rng));
  ASSERT_TRUE(equal[0].Evaluate().ok());
  breed::UpdateHallOfFame(hall, equal, rng);
  // An equal fitness does not replace the entry: 2.0 is not strictly below 2.0, so the ID stays
  // the same.
  EXPECT_EQ(hall[0].ID, kept);

  Individuals better;
  better.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(1.5), rng));
  ASSERT_TRUE(better[0].Evaluate().ok());
  breed::UpdateHallOfFame(hall, better, rng);
  EXPECT_EQ(hall[0].Fitness, 1.5);
}

TEST(HallOfFame, InsertsInOrderAndOffersOnlyTheFirstEntries) {
  core::Rng rng(1);
  auto make = [&rng](std::vector<double> fitnesses) {
    Individuals individuals;
    for (double fitness : fitnesses) {
      individuals.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(fitness), rng));
      EXPECT_TRUE(individuals.back().Evaluate().ok());
    }
    return individuals;
  };
  Individuals hall(3);
  breed::UpdateHallOfFame(hall, make({1, 3}), rng);
  // Two individuals cannot fill three places. The last one keeps its infinite fitness and null
  // genome, so readers of the hall must expect empty entries.
  EXPECT_EQ(hall[2].Fitness, kInf);
  EXPECT_EQ(hall[2].Genome, nullptr);
  const std::string old_three = hall[1].ID;

  // The 2 goes in between 1 and 3 and pushes the old 3 to the last place. The new 3 merely ties
  // with it and the 4 is worse, so neither enters. The best value, 0, is missed because of its
  // position, which is why individuals have to be sorted before they are offered.
  breed::UpdateHallOfFame(hall, make({2, 3, 4, 0}), rng);  // the 0 is past the first three
  std::vector<double> fitnesses;
  for (const breed::Individual& entry : hall) fitnesses.push_back(entry.Fitness);
  EXPECT_EQ(fitnesses, (std::vector<double>{1, 2, 3}));
  // Tells the old 3 from the new one, which the fitness values alone cannot do.
  EXPECT_EQ(hall[2].ID, old_three);
}

TEST(Minimize, ConvergesOnAVectorProblem) {
  GAConfig config = BaseConfig(7);
  config.PopSize = 40;
  config.NGenerations = 60;
  core::Result<GA> ga = breed::NewGA(config);
  ASSERT_TRUE(ga.ok());
  ASSERT_TRUE(ga->Minimize(VectorMaker(3)).ok());
  ASSERT_NE(ga->HallOfFame[0].Genome, nullptr);
  EXPECT_LT(ga->HallOfFame[0].Fitness, 0.05);
  // The hall holds genomes through their base type, so the cast is needed to reach the values.
  // They should end up close to 1 in each dimension.
  auto* best = dynamic_cast<VectorGenome*>(ga->HallOfFame[0].Genome.get());
  ASSERT_NE(best, nullptr);
  for (double value : best->values()) EXPECT_NEAR(value, 1.0, 0.25);
}

TEST(Minimize, HallOfFameHoldsTheBestEverSeen) {
  GAConfig config = BaseConfig(3);
  double best_seen = kInf;
  double previous_best = kInf;
  int calls = 0;
  // Tracks the best fitness across populations and generations independently, then compares it
  // with the hall.
  config.Callback = [&](const GA& ga) {
    ++calls;
    for (const breed::Population& population : ga.Populations) {
      // Sorting has to be done before the callback runs, because the next line takes the first
      // individual as the best.
      EXPECT_TRUE(breed::IsSortedByFitness(population.Individuals));
      best_seen = std::min(best_seen, population.Individuals.front().Fitness);
    }
    EXPECT_TRUE(breed::IsSortedByFitness(ga.HallOfFame));
    // Exact equality is right here, as the hall holds a copied fitness and not a recomputed one.
    EXPECT_EQ(ga.HallOfFame.front().Fitness, best_seen);
    EXPECT_LE(ga.HallOfFame.front().Fitness, previous_best);
    previous_best = ga.HallOfFame.front().Fitness;
  };
  core::Result<GA> ga = breed::NewGA(config);
  ASSERT_TRUE(ga.ok());
  ASSERT_TRUE(ga->Minimize(VectorMaker(4)).ok());
  // One call after initialisation and one after each of the 20 generations.
  EXPECT_EQ(calls, 21);
  EXPECT_EQ(ga->Generations, 20u);
  EXPECT_EQ(ga->HallOfFame.size(), 3u);
  for (const breed::Population& population : ga->Populations) {
    EXPECT_EQ(population.Generations, 20u);
    EXPECT_EQ(population.Individuals.size(), 30u);
  }
}

TEST(Minimize, ParallelEvaluationMatchesSerial) {
  auto run = [](bool parallel) {
    GAConfig config = BaseConfig(99);
    config.NPops = 3;
    // The single difference between the runs. Seed and genomes are the same, so the texts can
    // match only if the random draws do not depend on thread timing.
    config.ParallelEval = parallel;
    core::Result<GA> ga = breed::NewGA(config);
    EXPECT_TRUE(ga.ok());
    EXPECT_TRUE(ga->Minimize(VectorMaker(5)).ok());
    std::vector<std::string> texts;
    for (const breed::Population& population : ga->Populations) {
      texts.push_back(population.ID);
      texts.push_back(breed::String(population.Individuals));
    }
    texts.push_back(breed::String(ga->HallOfFame));
    return texts;
  };
  const std::vector<std::string> serial = run(false);
  EXPECT_EQ(run(true), serial);
  // A second serial run shows that the match does not hang on state left by an earlier run.
  EXPECT_EQ(run(false), serial);
}

TEST(Minimize, EarlyStopIsAskedBeforeEveryGeneration) {
  GAConfig config = BaseConfig();
  int callbacks = 0;
  config.Callback = [&callbacks](const GA&) { ++callbacks; };
  config.EarlyStop = [](const GA& ga) { return ga.Generations == 3; };
  core::Result<GA> ga = breed::NewGA(config);
  ASSERT_TRUE(ga.ok());
  ASSERT_TRUE(ga->Minimize(VectorMaker(2)).ok());
  EXPECT_EQ(ga->Generations, 3u);
  // Initialisation and generations 1 to 3 each call back. The stop is noticed before generation 4
  // starts, so there is no fifth call.
  EXPECT_EQ(callbacks, 4);
}

TEST(Minimize, LogsOneLinePerPopulationPerGeneration) {
  GAConfig config = BaseConfig();
  config.NPops = 3;
  config.NGenerations = 4;
  std::vector<std::string> lines;
  config.Logger = [&lines](const std::string& line) { lines.push_back(line); };
  core::Result<GA> ga = breed::NewGA(config);
  ASSERT_TRUE(ga.ok());
  ASSERT_TRUE(ga->Minimize(VectorMaker(2)).ok());
  // Three populations, logged at initialisation and after each of 4 generations, make 15 lines.
  EXPECT_EQ(lines.size(), 3u * 5u);
  // "pop_id=" is 7 characters long, so the ID starts at index 7, where the substr below reads it.
  // The form admits no minus sign, infinity or NaN.
  const std::regex form(R"(pop_id=[a-zA-Z]{3} min=\d+\.\d{6} max=\d+\.\d{6} avg=\d+\.\d{6} std=\d+\.\d{6})");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, form)) << line;
  // The first lines come from initialisation, in population order.
  for (size_t p = 0; p < 3; ++p) EXPECT_EQ(lines[p].substr(7, 3), ga->Populations[p].ID);
}

TEST(Minimize, IDsHaveTheirLengths) {
  core::Result<GA> ga = breed::NewGA(BaseConfig());
  ASSERT_TRUE(ga.ok());
  ASSERT_TRUE(ga->Minimize(VectorMaker(2)).ok());
  const std::regex letters("[a-zA-Z]+");
  for (const breed::Population& population : ga->Populations) {
    EXPECT_EQ(population.ID.size(), 3u);
    EXPECT_TRUE(std::regex_match(population.ID, letters));
    // Checked after the whole search, so individuals bred along the way are covered as well as the
    // initial ones.
    for (const breed::Individual& individual : population.Individuals) {
      EXPECT_EQ(individual.ID.size(), 6u);
      EXPECT_TRUE(std::regex_match(individual.ID, letters));
    }
  }
}

TEST(Minimize, MigratesEveryMigFrequencyGenerationsWithSeveralPopulations) {
  for (unsigned populations : {1u, 3u}) {
    GAConfig config = BaseConfig();
    config.NPops = populations;
    config.NGenerations = 7;
    auto migrator = std::make_shared<StubMigrator>();
    config.Migrator = migrator;
    config.MigFrequency = 3;
    core::Result<GA> ga = breed::NewGA(config);
    ASSERT_TRUE(ga.ok());
    // The pointer refers to the GA inside ga, so ga must stay in place while Minimize runs.
    migrator->ga = &*ga;
    ASSERT_TRUE(ga->Minimize(VectorMaker(2)).ok());
    if (populations == 1) {
      // With one population there is nowhere to migrate to, and the stub's swap would index past
      // the end.
      EXPECT_TRUE(migrator->calls.empty());
    } else {
      // Over 7 generations with a frequency of 3, migration falls on 3 and 6. Initialisation at
      // count 0 does not trigger it, and the count is already raised when the migrator runs.
      EXPECT_EQ(migrator->calls, (std::vector<unsigned>{3, 6}));
    }
  }
}

TEST(Minimize, BreedsEachSpeciesAsItsOwnPopulation) {
  GAConfig config = BaseConfig();
  config.NPops = 2;
  config.PopSize = 10;
  config.NGenerations = 2;
  auto model = std::make_shared<RecordingModel>();
  // Copies the settings of a working model, so the recorder breeds for real and the population
  // sizes below mean something.
  model->inner = *Generational();
  config.Model = model;
  config.Speciator = std::make_shared<HalvingSpeciator>();
  core::Result<GA> ga = breed::NewGA(config);
  ASSERT_TRUE(ga.ok());
  ASSERT_TRUE(ga->Minimize(VectorMaker(2)).ok());
  ASSERT_EQ(model->applied.size(), 2u * 2u * 2u);  // generations x populations x species
  for (const auto& [id, size, rng] : model->applied) {
    EXPECT_EQ(id.size(), 3u);
    // HalvingSpeciator splits each population of 10 into two species of 5.
    EXPECT_EQ(size, 5u);
    // A species draws from its parent population's generator but gets an ID of its own, as the
    // next two checks show.
    EXPECT_TRUE(rng == ga->Populations[0].RNG.get() || rng == ga->Populations[1].RNG.get());
    EXPECT_NE(id, ga->Populations[0].ID);
    EXPECT_NE(id, ga->Populations[1].ID);
  }
  // The species are merged back after breeding, so each population has its full size again.
  for (const breed::Population& population : ga->Populations) EXPECT_EQ(population.Individuals.size(), 10u);
}

TEST(Minimize, ErrorsEndTheSearch) {
  {
    GAConfig config = BaseConfig();
    core::Result<GA> ga = breed::NewGA(config);
    ASSERT_TRUE(ga.ok());
    // The second argument makes evaluation fail, so the search ends with the genome's own message.
    const core::Status status =
        ga->Minimize([](core::Rng&) { return std::make_unique<ScriptedGenome>(1.0, true); });
    EXPECT_EQ(status.message(), "cannot score genome");
  }
  {
    GAConfig config = BaseConfig();
    auto model = std::make_shared<StubModel>();
    model->fail_at_generation = 3;
    config.Model = model;
    int callbacks = 0;
    config.Callback = [&callbacks](const GA&) { ++callbacks; };
    core::Result<GA> ga = breed::NewGA(config);
    ASSERT_TRUE(ga.ok());
    EXPECT_EQ(ga->Minimize(VectorMaker(2)).message(), "model broke");
    // The GA raises its count before breeding, so it already shows the failed generation 3,
    // although no callback ran for it.
    EXPECT_EQ(ga->Generations, 3u);
    EXPECT_EQ(callbacks, 3);  // initialisation and two full generations
  }
  {
    // A tournament of 3 cannot run on 2 individuals.
    GAConfig config = BaseConfig();
    config.PopSize = 2;
    core::Result<GA> ga = breed::NewGA(config);
    ASSERT_TRUE(ga.ok());
    // NewGA accepts this size. The mismatch shows up when the selector runs, and Minimize passes
    // its message on.
    EXPECT_EQ(ga->Minimize(VectorMaker(2)).message(),
              "not enough individuals to select 1 with NContestants = 3, have 2 individuals and need at least 3");
  }
}

TEST(Minimize, NothingFiniteLeavesTheEmptyEntry) {
  GAConfig config = BaseConfig();
  config.NGenerations = 2;
  core::Result<GA> ga = breed::NewGA(config);
  ASSERT_TRUE(ga.ok());
  ASSERT_TRUE(ga->Minimize([](core::Rng&) { return std::make_unique<ScriptedGenome>(kInf); }).ok());
  // Infinity is not below infinity, so no individual displaces the empty entry. Minimize still
  // succeeds, so callers must check the genome before using it.
  EXPECT_EQ(ga->HallOfFame[0].Genome, nullptr);
  EXPECT_EQ(ga->HallOfFame[0].Fitness, kInf);
}

TEST(Minimize, SameSeedSameSearchAndFreshStateOnRerun) {
  core::Result<GA> first = breed::NewGA(BaseConfig(5));
  // A separate call gives the second search its own generator with the same seed; sharing one
  // would let the first search disturb the second.
  core::Result<GA> second = breed::NewGA(BaseConfig(5));
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(first->Minimize(VectorMaker(3)).ok());
  ASSERT_TRUE(second->Minimize(VectorMaker(3)).ok());
  EXPECT_EQ(breed::String(first->HallOfFame), breed::String(second->HallOfFame));
  ASSERT_TRUE(first->Minimize(VectorMaker(3)).ok());
  // The rerun starts from scratch: the count is 20 and not 40, and the 2 populations are replaced,
  // not joined by 2 more.
  EXPECT_EQ(first->Generations, 20u);
  EXPECT_EQ(first->Populations.size(), 2u);
}

}  // namespace
