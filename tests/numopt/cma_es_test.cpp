#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "numopt/cma_es.h"
#include "test_objectives.h"

namespace {

using numopt::CmaEsSettings;
using numopt::MinimizeCmaEsChol;

constexpr double kInf = std::numeric_limits<double>::infinity();

using numopttest::Ellipsoid;
using numopttest::Rosenbrock;
using numopttest::Sphere;

CmaEsSettings Seeded(uint64_t seed) {
  CmaEsSettings settings;
  settings.Seed1 = seed;
  settings.Seed2 = seed;
  return settings;
}

TEST(CmaEs, MinimisesSmoothProblems) {
  struct Case {
    const char* name;
    double (*f)(const std::vector<double>&);
    std::vector<double> start;
    std::vector<double> optimum;
    double tolerance;
  };
  const Case cases[] = {
      {"sphere 1d", Sphere, {3}, {0}, 1e-5},
      {"sphere 2d", Sphere, {3, -2}, {0, 0.5}, 1e-5},
      {"sphere 5d", Sphere, {1, 1, 1, 1, 1}, {0, 0.5, 1, 1.5, 2}, 1e-5},
      {"rosenbrock 2d", Rosenbrock, {-1.2, 1}, {1, 1}, 1e-4},
      {"rosenbrock 4d", Rosenbrock, {0, 0, 0, 0}, {1, 1, 1, 1}, 1e-4},
      {"ellipsoid 4d", Ellipsoid, {0, 0, 0, 0}, {1, 1, 1, 1}, 1e-4},
  };
  for (const Case& c : cases) {
    core::Result<numopt::CmaEsResult> result = MinimizeCmaEsChol(c.f, c.start, Seeded(42));
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.message();
    EXPECT_LT(result->F, 1e-9) << c.name << " stopped by " << numopt::StopReasonText(result->Reason);
    EXPECT_EQ(result->F, c.f(result->X)) << c.name;
    ASSERT_EQ(result->X.size(), c.optimum.size());
    for (size_t i = 0; i < c.optimum.size(); ++i) EXPECT_NEAR(result->X[i], c.optimum[i], c.tolerance) << c.name;
    EXPECT_NE(result->Reason, numopt::StopReason::kIterationLimit) << c.name;
  }
}

TEST(CmaEs, DefaultPopulationGrowsWithTheLogOfTheDimension) {
  const struct {
    size_t n;
    unsigned population;
  } cases[] = {{1, 15}, {2, 17}, {3, 18}, {5, 19}, {10, 21}, {30, 25}};
  for (const auto& c : cases) {
    EXPECT_EQ(numopt::DefaultPopulation(c.n), c.population) << c.n;
    core::Result<numopt::CmaEsResult> result =
        MinimizeCmaEsChol(Sphere, std::vector<double>(c.n, 0.0), [] {
          CmaEsSettings settings;
          settings.MaxIterations = 1;
          return settings;
        }());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->Population, c.population);
    // The start, one generation and the final mean.
    EXPECT_EQ(result->Evaluations, 1u + c.population + 1u);
  }
  CmaEsSettings given;
  given.Population = 40;
  given.MaxIterations = 3;
  core::Result<numopt::CmaEsResult> result = MinimizeCmaEsChol(Sphere, {1, 2}, given);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->Population, 40u);
  EXPECT_EQ(result->Iterations, 3u);
  EXPECT_EQ(result->Reason, numopt::StopReason::kIterationLimit);
}

TEST(CmaEs, SameSeedsRepeatTheRunAndOtherSeedsDiffer) {
  auto run = [](uint64_t seed1, uint64_t seed2) {
    CmaEsSettings settings;
    settings.Seed1 = seed1;
    settings.Seed2 = seed2;
    settings.MaxIterations = 20;
    core::Result<numopt::CmaEsResult> result = MinimizeCmaEsChol(Rosenbrock, {0, 0, 0}, settings);
    EXPECT_TRUE(result.ok());
    return result->X;
  };
  EXPECT_EQ(run(5, 5), run(5, 5));
  EXPECT_NE(run(5, 5), run(6, 6));
  EXPECT_NE(run(5, 5), run(5, 6));
}

TEST(CmaEs, InfiniteValuesRankLast) {
  // The bowl's centre (1, 1) lies next to a region the objective cannot score.
  auto fenced = [](const std::vector<double>& x) {
    if (x[0] + x[1] > 2.5) return kInf;
    if (x[0] < -4) return std::numeric_limits<double>::quiet_NaN();
    return (x[0] - 1) * (x[0] - 1) + (x[1] - 1) * (x[1] - 1);
  };
  core::Result<numopt::CmaEsResult> result = MinimizeCmaEsChol(fenced, {-3, -3}, Seeded(3));
  ASSERT_TRUE(result.ok());
  EXPECT_LT(result->F, 1e-9);
  EXPECT_NEAR(result->X[0], 1, 1e-4);
  EXPECT_NEAR(result->X[1], 1, 1e-4);

  // The optimum on the fence itself is approached from the feasible side.
  auto edge = [](const std::vector<double>& x) {
    if (x[0] < 0) return kInf;
    return x[0] + (x[1] - 2) * (x[1] - 2);
  };
  core::Result<numopt::CmaEsResult> boundary = MinimizeCmaEsChol(edge, {1, 0}, Seeded(4));
  ASSERT_TRUE(boundary.ok());
  EXPECT_GE(boundary->X[0], 0);
  EXPECT_LT(boundary->F, 1e-6);
}

TEST(CmaEs, NothingFiniteKeepsTheStartAndStops) {
  int calls = 0;
  auto nowhere = [&calls](const std::vector<double>&) {
    ++calls;
    return kInf;
  };
  core::Result<numopt::CmaEsResult> result = MinimizeCmaEsChol(nowhere, {0.25, 4}, Seeded(1));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->F, kInf);
  EXPECT_EQ(result->X, (std::vector<double>{0.25, 4}));
  EXPECT_EQ(result->Reason, numopt::StopReason::kStepTolerance);
  EXPECT_EQ(static_cast<uint64_t>(calls), result->Evaluations);

  // A start that can be scored is kept when nothing around it can.
  auto only_start = [](const std::vector<double>& x) { return x[0] == 0.25 && x[1] == 4 ? 7.0 : kInf; };
  core::Result<numopt::CmaEsResult> kept = MinimizeCmaEsChol(only_start, {0.25, 4}, Seeded(1));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->F, 7.0);
  EXPECT_EQ(kept->X, (std::vector<double>{0.25, 4}));
}

TEST(CmaEs, StopsAtTheEvaluationCap) {
  CmaEsSettings settings = Seeded(2);
  settings.MaxEvaluations = 100;
  int calls = 0;
  auto counted = [&calls](const std::vector<double>& x) {
    ++calls;
    return Rosenbrock(x);
  };
  core::Result<numopt::CmaEsResult> result = MinimizeCmaEsChol(counted, {0, 0}, settings);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->Reason, numopt::StopReason::kEvaluationLimit);
  // The cap is checked after each generation of 17.
  EXPECT_EQ(calls, 1 + 6 * 17);
  EXPECT_EQ(static_cast<uint64_t>(calls), result->Evaluations);
}

// The progress rule stops a search whose best value stands still for the
// given number of generations; steady progress never trips it, and its
// tolerance is relative to the best value.
TEST(CmaEs, StopsWhenTheBestStandsStill) {
  auto withProgress = [](unsigned generations, double tolerance) {
    CmaEsSettings settings = Seeded(4);
    settings.ProgressGenerations = generations;
    settings.ProgressTolerance = tolerance;
    return settings;
  };
  const auto flat = [](const std::vector<double>&) { return 3.0; };
  // A constant: the best is the start's after every generation, so the 5th
  // generation after the first compares equal and stops (the function
  // tolerance would wait 10 + ceil(30 * 3 / 18) = 15 generations).
  const core::Result<numopt::CmaEsResult> still = MinimizeCmaEsChol(flat, {1, 2, 3}, withProgress(5, 1e-6));
  ASSERT_TRUE(still.ok());
  EXPECT_EQ(still->Reason, numopt::StopReason::kNoProgress);
  EXPECT_EQ(still->Iterations, 6u);
  EXPECT_EQ(still->F, 3.0);

  // Steady progress down to the tolerances: the same course as without the
  // rule (over fewer generations the best may stand still for a while).
  const core::Result<numopt::CmaEsResult> unruled = MinimizeCmaEsChol(Sphere, {3, -2, 1}, Seeded(4));
  const core::Result<numopt::CmaEsResult> ruled = MinimizeCmaEsChol(Sphere, {3, -2, 1}, withProgress(20, 1e-6));
  ASSERT_TRUE(unruled.ok() && ruled.ok());
  EXPECT_NE(unruled->Reason, numopt::StopReason::kNoProgress);
  EXPECT_EQ(ruled->Reason, unruled->Reason);
  EXPECT_EQ(ruled->Iterations, unruled->Iterations);
  EXPECT_EQ(ruled->X, unruled->X);

  // A gain of less than half the best value over two generations counts as
  // none: the search stops long before the optimum. The tolerance is relative,
  // so the objective scaled by a million (the same ranking, the same course)
  // stops in the same generation.
  const auto scaled = [](const std::vector<double>& x) { return 1e6 * Sphere(x); };
  const core::Result<numopt::CmaEsResult> coarse = MinimizeCmaEsChol(Sphere, {3, -2, 1}, withProgress(2, 0.5));
  const core::Result<numopt::CmaEsResult> large = MinimizeCmaEsChol(scaled, {3, -2, 1}, withProgress(2, 0.5));
  ASSERT_TRUE(coarse.ok() && large.ok());
  EXPECT_EQ(coarse->Reason, numopt::StopReason::kNoProgress);
  EXPECT_LT(coarse->Iterations, unruled->Iterations / 4);
  EXPECT_GT(coarse->F, 1e-6);
  EXPECT_EQ(large->Reason, numopt::StopReason::kNoProgress);
  EXPECT_EQ(large->Iterations, coarse->Iterations);
}

// A runner may score a generation's points in any order (as a pool of
// threads would): the search takes the scores in index order afterwards, so
// its course is the same to the last bit.
TEST(CmaEs, GenerationRunnerOrderLeavesTheCourseAlone) {
  const CmaEsSettings inOrder = Seeded(5);
  CmaEsSettings reversed = Seeded(5);
  std::vector<size_t> batchSizes;
  reversed.Runner = [&batchSizes](size_t count, const std::function<void(size_t)>& score) {
    batchSizes.push_back(count);
    for (size_t i = count; i-- > 0;) score(i);
  };
  const core::Result<numopt::CmaEsResult> a = MinimizeCmaEsChol(Rosenbrock, {-1.2, 1, 0.5}, inOrder);
  const core::Result<numopt::CmaEsResult> b = MinimizeCmaEsChol(Rosenbrock, {-1.2, 1, 0.5}, reversed);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->X, b->X);
  EXPECT_EQ(a->F, b->F);
  EXPECT_EQ(a->Iterations, b->Iterations);
  EXPECT_EQ(a->Evaluations, b->Evaluations);
  // One batch per generation, each the whole population.
  ASSERT_EQ(batchSizes.size(), b->Iterations);
  for (size_t size : batchSizes) EXPECT_EQ(size, b->Population);
}

TEST(CmaEs, ConstantObjectiveStopsOnFunctionTolerance) {
  core::Result<numopt::CmaEsResult> result =
      MinimizeCmaEsChol([](const std::vector<double>&) { return 3.0; }, {1, 2, 3}, Seeded(8));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->Reason, numopt::StopReason::kFunctionTolerance);
  EXPECT_EQ(result->F, 3.0);
}

TEST(CmaEs, RefusesBadInputs) {
  auto with = [](auto change) {
    CmaEsSettings settings;
    change(settings);
    return settings;
  };
  const struct {
    const char* name;
    numopt::Objective f;
    std::vector<double> start;
    CmaEsSettings settings;
    const char* message;
  } cases[] = {
      {"no objective", nullptr, {1}, {}, "cma-es: no objective given"},
      {"empty start", Sphere, {}, {}, "cma-es: the start point has no coordinates"},
      {"nan start", Sphere, {1, std::nan("")}, {}, "cma-es: the start point holds a non-finite value"},
      {"infinite start", Sphere, {kInf}, {}, "cma-es: the start point holds a non-finite value"},
      {"population 1", Sphere, {1}, with([](CmaEsSettings& s) { s.Population = 1; }),
       "cma-es: the population must be at least 2"},
      {"zero step", Sphere, {1}, with([](CmaEsSettings& s) { s.InitialStepSize = 0; }),
       "cma-es: the initial step size must be positive and finite"},
      {"infinite step", Sphere, {1}, with([](CmaEsSettings& s) { s.InitialStepSize = kInf; }),
       "cma-es: the initial step size must be positive and finite"},
      {"negative tolerance", Sphere, {1}, with([](CmaEsSettings& s) { s.FunctionTolerance = -1; }),
       "cma-es: tolerances must not be negative"},
      {"negative progress tolerance", Sphere, {1}, with([](CmaEsSettings& s) { s.ProgressTolerance = -1; }),
       "cma-es: tolerances must not be negative"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MinimizeCmaEsChol(c.f, c.start, c.settings).message(), c.message) << c.name;
  }
}

}  // namespace
