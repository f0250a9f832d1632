/*
 * Checks the sampling of distinct positions and the tournament selection built on contestants
 * drawn from a list. Population makes a list with known fitnesses, and Apply then plays one
 * tournament per wanted winner, the lowest fitness winning. A winner leaves the pool for the
 * following rounds, which fixes how many individuals a call needs. Results come back as two
 * parallel lists, the winners' positions in the source list and clones of the winners.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "breed/selection.h"
#include "toy_genomes.h"

namespace {

using breed::Individuals;
using breed::SelTournament;
using breedtest::ScriptedGenome;

// With evaluated set to false the individuals stay unscored, which lets a test see whether the
// selection scores them itself.
Individuals Population(const std::vector<double>& fitnesses, core::Rng& rng, bool evaluated = true) {
  Individuals individuals;
  for (double fitness : fitnesses) {
    individuals.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(fitness), rng));
    if (evaluated) {
      EXPECT_TRUE(individuals.back().Evaluate().ok());
    }
  }
  return individuals;
}

TEST(ReservoirSample, DistinctPositionsInRange) {
  core::Rng rng(11);
  for (size_t m : {1u, 2u, 5u, 30u}) {
    // Runs through both ends of the range: k = 0 must give an empty sample and k = m must give
    // every position.
    for (size_t k = 0; k <= m; ++k) {
      core::Result<std::vector<size_t>> sample = breed::ReservoirSample(k, m, rng);
      ASSERT_TRUE(sample.ok());
      ASSERT_EQ(sample->size(), k);
      std::set<size_t> distinct(sample->begin(), sample->end());
      // A repeated position would collapse in the set and make it smaller than k.
      EXPECT_EQ(distinct.size(), k);
      for (size_t position : *sample) EXPECT_LT(position, m);
    }
  }
}

TEST(ReservoirSample, FullSampleKeepsOrderAndTooManyFails) {
  core::Rng rng(11);
  core::Result<std::vector<size_t>> all = breed::ReservoirSample(4, 4, rng);
  ASSERT_TRUE(all.ok());
  // With k equal to m no element is left over to replace an earlier pick, so the positions stay in
  // list order.
  EXPECT_EQ(*all, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(breed::ReservoirSample(5, 3, rng).message(), "cannot sample 5 elements from array of length 3");
}

TEST(SelTournament, ValidateRefusesNoContestants) {
  EXPECT_EQ(SelTournament(0).Validate().message(), "NContestants should be higher than 0");
  EXPECT_TRUE(SelTournament(1).Validate().ok());
  core::Rng rng(1);
  Individuals individuals = Population({1, 2}, rng);
  // Apply repeats the check of Validate, so a caller who skips Validate gets the same error
  // instead of an empty tournament.
  EXPECT_EQ(SelTournament(0).Apply(1, individuals, rng).message(), "NContestants should be higher than 0");
}

// Each winner leaves the pool, so the last round still needs a full set of contestants: n +
// contestants - 1 individuals. Three winners with two contestants need 3 + 2 - 1 = 4, so a list of
// 3 is refused.
TEST(SelTournament, NotEnoughIndividuals) {
  struct Case {
    unsigned n, contestants;
    size_t size;
    const char* message;
  };
  const Case cases[] = {
      {1, 3, 2, "not enough individuals to select 1 with NContestants = 3, have 2 individuals and need at least 3"},
      {3, 2, 3, "not enough individuals to select 3 with NContestants = 2, have 3 individuals and need at least 4"},
      {1, 1, 0, "not enough individuals to select 1 with NContestants = 1, have 0 individuals and need at least 1"},
  };
  for (const Case& c : cases) {
    core::Rng rng(1);
    Individuals individuals = Population(std::vector<double>(c.size, 1.0), rng);
    EXPECT_EQ(SelTournament(c.contestants).Apply(c.n, individuals, rng).message(), c.message);
  }
}

TEST(SelTournament, EarlierDrawnContestantWinsTies) {
  // With every individual in the tournament the contestants are drawn in list
  // order, so the first of the two best wins.
  core::Rng rng(2);
  Individuals individuals = Population({3, 1, 2, 1}, rng);
  core::Result<breed::Selection> selection = SelTournament(4).Apply(1, individuals, rng);
  ASSERT_TRUE(selection.ok());
  // Positions 1 and 3 both hold fitness 1. A later contestant has to be strictly better to take
  // the lead, so position 1 keeps it.
  EXPECT_EQ(selection->Positions, std::vector<size_t>{1});
  EXPECT_EQ(selection->Individuals[0].Fitness, 1);
}

TEST(SelTournament, NoIndividualWinsTwiceInOneCall) {
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    core::Rng rng(seed);
    // The best fitness, 0.5, stands at position 1. Three winners leave before the fourth round, so
    // 6 - 3 = 3 remain and all of them compete.
    Individuals individuals = Population({5, 0.5, 4, 3, 2, 1}, rng);
    // 4 winners from 6 with 3 contestants: the last round has exactly 3 left.
    core::Result<breed::Selection> selection = SelTournament(3).Apply(4, individuals, rng);
    ASSERT_TRUE(selection.ok());
    std::set<size_t> distinct(selection->Positions.begin(), selection->Positions.end());
    EXPECT_EQ(distinct.size(), 4u);
    // Entry i of both result lists describes the same winner, so the clone must match the fitness
    // found at its position.
    for (size_t i = 0; i < 4; ++i) {
      const size_t position = selection->Positions[i];
      EXPECT_EQ(selection->Individuals[i].Fitness, individuals[position].Fitness);
      EXPECT_NE(selection->Individuals[i].ID, individuals[position].ID);  // clones carry fresh IDs
    }
    // The best always wins once drawn, and the last round draws everyone left.
    EXPECT_TRUE(distinct.count(1)) << "seed " << seed;
  }
}

TEST(SelTournament, SingleContestantsChooseEveryoneOnce) {
  core::Rng rng(9);
  Individuals individuals = Population({4, 3, 2, 1, 0}, rng);
  // A tournament of one is won by whoever is drawn, so fitness plays no part. Five winners need 5
  // + 1 - 1 = 5 individuals, exactly the list.
  core::Result<breed::Selection> selection = SelTournament(1).Apply(5, individuals, rng);
  ASSERT_TRUE(selection.ok());
  std::vector<size_t> positions = selection->Positions;
  // Winners arrive in drawing order, which is random here, so they are sorted before the
  // comparison.
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(SelTournament, EvaluatesContestantsOnDemand) {
  core::Rng rng(4);
  Individuals individuals = Population({2, 1, 3}, rng, /*evaluated=*/false);
  core::Result<breed::Selection> selection = SelTournament(3).Apply(1, individuals, rng);
  ASSERT_TRUE(selection.ok());
  EXPECT_EQ(selection->Positions, std::vector<size_t>{1});
  // Scores are written into the caller's list, not into private copies. All three take part in the
  // one tournament, so all three end up evaluated.
  for (const breed::Individual& individual : individuals) EXPECT_TRUE(individual.Evaluated);
}

// The first contestant is the one the others are measured against, so without its score there is
// nothing to compare and the call fails. A later contestant that cannot be scored just does not
// win, even though its scripted fitness of 1.0 would have beaten 2.0.
TEST(SelTournament, OnlyTheFirstContestantsErrorEndsTheSelection) {
  core::Rng rng(4);
  Individuals failing_second;
  failing_second.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(2.0), rng));
  failing_second.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(1.0, true), rng));
  core::Result<breed::Selection> selection = SelTournament(2).Apply(1, failing_second, rng);
  ASSERT_TRUE(selection.ok());
  EXPECT_EQ(selection->Positions, std::vector<size_t>{0});

  Individuals failing_first;
  failing_first.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(1.0, true), rng));
  failing_first.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(2.0), rng));
  EXPECT_EQ(SelTournament(2).Apply(1, failing_first, rng).message(), "cannot score genome");
}

}  // namespace
