// Polishing: after the search, the constants of the best program are tuned by
// CMA-ES on the program's own fitness, when the configuration has a generator,
// until it stops making progress or spends the configuration's evaluation
// budget.
#include "core/worker_pool.h"
#include "gp/op/tree.h"
#include "gpestimator/gp.h"
#include "gpestimator/polish_objective.h"
#include "numopt/cma_es.h"

namespace symreg {
namespace {

// Scores a generation's points on the worker pool; each score lands at its own
// index, so the course is the one an in-order run takes.
void ScoreOnThePool(size_t count, const std::function<void(size_t)>& score) {
  const core::Status status = core::workers::ParallelFor(count, {}, score, {});
  (void)status;  // the objective reports failures through its scores, never by throwing
}

}  // namespace

core::Status GP::PolishBestProgram() {
  ASSIGN_OR_RETURN(Program best, BestProgram());
  const std::vector<double> constants = op::GetConsts(best.Op);
  if (!constants.empty() && GPConfig.RNG) {
    const op::OpPtr tree = best.Op;
    const PolishObjective objective(best);
    const numopt::Objective fitness = [&objective](const std::vector<double>& values) { return objective(values); };
    numopt::CmaEsSettings settings;
    settings.Population = numopt::DefaultPopulation(constants.size());
    settings.MaxEvaluations = GPConfig.PolishEvaluations;
    settings.ProgressGenerations = GPConfig.PolishProgressGenerations;
    settings.ProgressTolerance = GPConfig.PolishProgressTolerance;
    settings.Runner = GPConfig.PolishRunner ? GPConfig.PolishRunner : numopt::GenerationRunner(ScoreOnThePool);
    // Both seed words come from one draw of the configuration's generator.
    const uint64_t seed = GPConfig.RNG->Uint64();
    settings.Seed1 = seed;
    settings.Seed2 = seed;
    ASSIGN_OR_RETURN(const numopt::CmaEsResult result, numopt::MinimizeCmaEsChol(fitness, constants, settings));
    best.Op = op::SetConsts(tree, result.X);
  }
  ASSIGN_OR_RETURN(const double fitness, best.Evaluate());
  breed::Individual& first = GA->HallOfFame.front();
  if (fitness < first.Fitness) {
    first.Genome = std::make_unique<Program>(std::move(best));
    first.Fitness = fitness;
    first.Evaluated = true;
  }
  return core::Status::Ok();
}

}  // namespace symreg
