/*
 * Exercises single individuals (ID drawing, cached scoring, mutation, cloning, text form) and then
 * lists of them (statistics, sorting, evaluation in sequence and in parallel). Individuals are
 * mostly built by NewIndividual around a ScriptedGenome, whose fitness is the number handed to it,
 * so expected results can be written down directly. Each test seeds its own generator and passes
 * it to everything that draws, which keeps IDs and mutations repeatable. Where the number of
 * scorings matters, several calls or genomes share one atomic counter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "breed/individual.h"
#include "breed/random_id.h"
#include "toy_genomes.h"

namespace {

using breed::Individual;
using breed::Individuals;
using breedtest::ScriptedGenome;

// Fitness of an individual that has not been scored yet. As infinity it ranks behind every finite
// fitness, since lower is better.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Also true for an empty string, which the length 0 round of the alphabet test relies on.
bool OnlyIDLetters(const std::string& id) {
  return id.find_first_not_of(breed::kIDLetters) == std::string::npos;
}

// Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and cannot
// stand in a function that returns one.
Individual Scored(double fitness, core::Rng& rng) {
  Individual individual = breed::NewIndividual(std::make_unique<ScriptedGenome>(fitness), rng);
  EXPECT_TRUE(individual.Evaluate().ok());
  return individual;
}

TEST(RandomID, LengthsAndAlphabet) {
  core::Rng rng(7);
  EXPECT_EQ(breed::kIDLetters.size(), 52u);
  for (size_t length : {size_t{0}, size_t{1}, size_t{3}, size_t{6}, size_t{25}}) {
    for (int round = 0; round < 50; ++round) {
      const std::string id = breed::RandomID(length, rng);
      EXPECT_EQ(id.size(), length);
      EXPECT_TRUE(OnlyIDLetters(id)) << id;
    }
  }
}

// Predicts the last letter by repeating the draw on a second generator with the same seed. Six
// bits give 0 to 63 but there are only 52 letters, so groups of 52 and above are skipped, not
// wrapped. If the lowest groups are 60 and then 5, the 60 is shifted out and the last letter is
// kIDLetters[5].
TEST(RandomID, LastLetterComesFromTheLowestUsableSixBits) {
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    core::Rng rng(seed);
    core::Rng copy(seed);
    uint64_t draw = static_cast<uint64_t>(copy.Int63());
    int groups = 0;
    while ((draw & 63) >= 52 && groups < 10) {
      draw >>= 6;
      ++groups;
    }
    // One 63-bit draw holds ten whole groups of six bits. If none were usable, the letter would
    // have to come from a later draw, which this prediction does not follow.
    ASSERT_LT(groups, 10) << "seed " << seed;
    const std::string id = breed::RandomID(6, rng);
    EXPECT_EQ(id.back(), breed::kIDLetters[draw & 63]) << "seed " << seed;
  }
}

TEST(Individual, NewIndividualIsUnevaluatedWithSixLetterID) {
  core::Rng rng(1);
  Individual individual = breed::NewIndividual(std::make_unique<ScriptedGenome>(2.0), rng);
  EXPECT_EQ(individual.Fitness, kInf);
  EXPECT_FALSE(individual.Evaluated);
  EXPECT_EQ(individual.ID.size(), 6u);
  EXPECT_TRUE(OnlyIDLetters(individual.ID));
}

TEST(Individual, EvaluatesOnceUntilMutated) {
  core::Rng rng(1);
  // The genome holds the same shared counter, so the test can still read it after the genome has
  // moved into the individual.
  auto counter = std::make_shared<std::atomic<int>>(0);
  Individual individual = breed::NewIndividual(std::make_unique<ScriptedGenome>(2.0, false, counter), rng);
  ASSERT_TRUE(individual.Evaluate().ok());
  ASSERT_TRUE(individual.Evaluate().ok());
  EXPECT_EQ(*counter, 1);
  EXPECT_EQ(individual.Fitness, 2.0);
  EXPECT_TRUE(individual.Evaluated);

  // Mutation has to clear the Evaluated flag. Otherwise the next Evaluate would return early and
  // keep the old 2.0 for a genome that now scores 3.0.
  individual.Mutate(rng);
  EXPECT_FALSE(individual.Evaluated);
  ASSERT_TRUE(individual.Evaluate().ok());
  EXPECT_EQ(*counter, 2);
  EXPECT_EQ(individual.Fitness, 3.0);  // the scripted mutation adds one
}

TEST(Individual, EvaluationErrorStoresNothing) {
  core::Rng rng(1);
  Individual individual = breed::NewIndividual(std::make_unique<ScriptedGenome>(2.0, true), rng);
  const core::Status status = individual.Evaluate();
  EXPECT_EQ(status.message(), "cannot score genome");
  // A failed scoring leaves the individual as NewIndividual made it, so a later Evaluate tries
  // again instead of trusting a half-stored result.
  EXPECT_FALSE(individual.Evaluated);
  EXPECT_EQ(individual.Fitness, kInf);
}

TEST(Individual, CloneIsIndependentWithFreshID) {
  core::Rng rng(3);
  auto original_genome = std::make_unique<breedtest::VectorGenome>(std::vector<double>{1, 2, 3});
  Individual original = breed::NewIndividual(std::move(original_genome), rng);
  ASSERT_TRUE(original.Evaluate().ok());

  Individual copy = original.Clone(rng);
  EXPECT_NE(copy.ID, original.ID);
  EXPECT_EQ(copy.ID.size(), 6u);
  // The clone keeps score and flag because its genome is equal, so it needs no new evaluation.
  // Only the ID differs.
  EXPECT_EQ(copy.Fitness, original.Fitness);
  EXPECT_TRUE(copy.Evaluated);

  const std::string before = original.Genome->String();
  // VectorGenome copies its values when cloned, so nudging the copy must leave the text of the
  // original unchanged. A shared genome would change both.
  for (int i = 0; i < 5; ++i) copy.Mutate(rng);
  EXPECT_EQ(original.Genome->String(), before);
  EXPECT_NE(copy.Genome->String(), before);

  // An individual without a genome can be cloned too: the null pointer is kept, not followed, and
  // the fitness is carried over.
  Individual empty;
  empty.Fitness = 4;
  Individual empty_copy = empty.Clone(rng);
  EXPECT_EQ(empty_copy.Genome, nullptr);
  EXPECT_EQ(empty_copy.Fitness, 4);
}

TEST(Individual, TextForms) {
  core::Rng rng(5);
  Individual evaluated = Scored(1.23456, rng);
  Individual pending = breed::NewIndividual(std::make_unique<ScriptedGenome>(2.0), rng);
  EXPECT_EQ(evaluated.String(), evaluated.ID + " - 1.235 - scripted");
  EXPECT_EQ(pending.String(), pending.ID + " - ??? - scripted");

  Individuals both;
  both.push_back(std::move(evaluated));
  both.push_back(std::move(pending));
  EXPECT_EQ(breed::String(both), both[0].String() + "\n" + both[1].String());
  EXPECT_EQ(breed::String(Individuals{}), "");
}

TEST(Individuals, FitnessStatistics) {
  core::Rng rng(1);
  Individuals unsorted;
  // The smallest value stands last and the largest in the middle, so reading the ends of the list
  // would give wrong extremes before sorting.
  for (double fitness : {2.0, 3.0, 1.0}) unsorted.push_back(Scored(fitness, rng));
  EXPECT_FALSE(breed::IsSortedByFitness(unsorted));
  EXPECT_EQ(breed::FitMin(unsorted), 1.0);
  EXPECT_EQ(breed::FitMax(unsorted), 3.0);
  EXPECT_DOUBLE_EQ(breed::FitAvg(unsorted), 2.0);
  // The variance divides by n, not n - 1: around the mean 2 the squares are 0, 1 and 1, so it is 2
  // / 3.
  EXPECT_DOUBLE_EQ(breed::FitStd(unsorted), std::sqrt(2.0 / 3.0));

  breed::SortByFitness(unsorted);
  EXPECT_TRUE(breed::IsSortedByFitness(unsorted));
  EXPECT_EQ(unsorted.front().Fitness, 1.0);
  EXPECT_EQ(unsorted.back().Fitness, 3.0);
  EXPECT_EQ(breed::FitMin(unsorted), 1.0);
  EXPECT_EQ(breed::FitMax(unsorted), 3.0);

  EXPECT_TRUE(std::isnan(breed::FitStd(Individuals{})));
}

TEST(Individuals, SortPutsNaNAfterNumbers) {
  core::Rng rng(1);
  Individuals individuals;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Every comparison with NaN is false, so a plain less-than is no valid ordering for a sort.
  // Infinity still counts as a number and comes before the NaNs.
  for (double fitness : {nan, 4.0, nan, kInf, -1.0, 2.0, nan, 0.5}) individuals.push_back(Scored(fitness, rng));
  breed::SortByFitness(individuals);
  EXPECT_TRUE(breed::IsSortedByFitness(individuals));
  const std::vector<double> numbers = {-1.0, 0.5, 2.0, 4.0, kInf};
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(individuals[i].Fitness, numbers[i]);
  for (size_t i = numbers.size(); i < individuals.size(); ++i) EXPECT_TRUE(std::isnan(individuals[i].Fitness));
}

TEST(Individuals, SequentialEvaluationStopsAtFirstError) {
  core::Rng rng(1);
  auto counter = std::make_shared<std::atomic<int>>(0);
  Individuals individuals;
  for (bool failing : {false, true, false, true}) {
    individuals.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(1.0, failing, counter), rng));
  }
  EXPECT_EQ(breed::Evaluate(individuals, false).message(), "cannot score genome");
  // A genome counts a scoring before it fails, so the good first one and the failing second one
  // make 2. The third and fourth are never asked.
  EXPECT_EQ(*counter, 2);
  EXPECT_TRUE(individuals[0].Evaluated);
  EXPECT_FALSE(individuals[2].Evaluated);
}

TEST(Individuals, ParallelEvaluationFinishesEveryChunkAndReportsAnError) {
  core::Rng rng(1);
  Individuals individuals;
  // 37 is prime, so no split into 2 to 36 chunks is even and the last, failing individual falls
  // into a shorter or longer chunk in such a split.
  for (int i = 0; i < 37; ++i) {
    individuals.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(i, i == 36), rng));
  }
  EXPECT_EQ(breed::Evaluate(individuals, true).message(), "cannot score genome");
  // Only the failing individual's own chunk may stop early; it is the last one.
  for (int i = 0; i < 36; ++i) {
    EXPECT_TRUE(individuals[static_cast<size_t>(i)].Evaluated) << i;
    EXPECT_EQ(individuals[static_cast<size_t>(i)].Fitness, i);
  }

  Individuals healthy;
  for (int i = 0; i < 9; ++i) healthy.push_back(breed::NewIndividual(std::make_unique<ScriptedGenome>(i), rng));
  ASSERT_TRUE(breed::Evaluate(healthy, true).ok());
  for (const Individual& individual : healthy) EXPECT_TRUE(individual.Evaluated);
}

}  // namespace
