// Derivative-free minimisation by the covariance matrix adaptation evolution
// strategy, kept in Cholesky form: the search distribution's covariance is
// held as a factor A with C = A A^T (and its inverse), updated by rank-one
// steps, so no eigen decomposition is ever needed.
//
// The objective may return +inf (or NaN, read as +inf) for points it cannot
// score; those rank behind every finite value. A generation in which nothing
// is finite leaves the distribution where it was and halves the step size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/status.h"

namespace numopt {

using Objective = std::function<double(const std::vector<double>&)>;

// Scores the points 0 .. count-1 of one generation by calling score(i) once
// for every i. The calls are independent (each writes only its own result),
// so a runner may make them in any order and on several threads; the search
// reads the results only after the runner returns, in index order, so its
// course is the same whichever runner is used. Threads run the objective at
// the same time: a runner that uses them needs an objective safe for that.
using GenerationRunner = std::function<void(size_t count, const std::function<void(size_t)>& score)>;

// Calls score(0), score(1), ... on the calling thread.
void RunInOrder(size_t count, const std::function<void(size_t)>& score);

struct CmaEsSettings {
  // Offspring per generation; 0 means 15 + floor(3 ln n).
  unsigned Population = 0;
  // Initial step size (standard deviation of the first generation around the start).
  double InitialStepSize = 0.5;
  // Generation cap; 0 means 100 (n + 5).
  unsigned MaxIterations = 0;
  // Evaluation cap; 0 means none. It is checked after each whole generation,
  // so a search stops within one generation past it.
  uint64_t MaxEvaluations = 0;
  // Stop when the best values of the last 10 + ceil(30 n / population)
  // generations and all values of the current one lie within
  // FunctionTolerance * max(1, |best|).
  double FunctionTolerance = 1e-12;
  // Stop when the step along every coordinate, sigma * sqrt(C_ii), is below
  // StepTolerance * InitialStepSize.
  double StepTolerance = 1e-12;
  // Stop when the best value found so far improved by no more than
  // ProgressTolerance * |best| over the last ProgressGenerations generations;
  // 0 generations: never.
  unsigned ProgressGenerations = 0;
  double ProgressTolerance = 0;
  // Seed words of the permuted congruential generator.
  uint64_t Seed1 = 1;
  uint64_t Seed2 = 1;
  // Scores each generation's points; empty means RunInOrder.
  GenerationRunner Runner;
};

enum class StopReason {
  kFunctionTolerance,
  kStepTolerance,
  kIterationLimit,
  kEvaluationLimit,
  kIllConditioned,  // covariance condition above 1e14 or non-finite numbers
  kNoProgress,      // the best value stood still over ProgressGenerations
};

std::string StopReasonText(StopReason reason);

struct CmaEsResult {
  std::vector<double> X;  // the best point evaluated (the start when nothing beat it)
  double F = 0;           // its value, +inf when no point was finite
  unsigned Iterations = 0;
  uint64_t Evaluations = 0;
  unsigned Population = 0;
  StopReason Reason = StopReason::kIterationLimit;
};

// Minimises objective from start. Errors: no objective, an empty or
// non-finite start, a population below 2, a step size that is not positive
// and finite, or negative tolerances.
core::Result<CmaEsResult> MinimizeCmaEsChol(const Objective& objective, const std::vector<double>& start,
                                            const CmaEsSettings& settings = {});

// 15 + floor(3 ln n), the default population for n dimensions (n >= 1).
unsigned DefaultPopulation(size_t dimensions);

}  // namespace numopt
