/*
 * Fits one boosting model from a configuration and scores it on the test rows. The seed is settled
 * first, then the metrics are parsed, the configuration is copied into the model, and the model is
 * fitted, asked for predictions and measured. An error at one of these steps ends the fit with a
 * status, so a FittedGB is returned only with a fitted model and its score. dogb is the one-call
 * form; FitSeeded serves callers that settled the seed earlier.
 */
#include <memory>

#include "core/console.h"
#include "core/random.h"
#include "data/accuracy.h"
#include "families/familyio/familyio.h"
#include "families/gradientboost/gradientboost.h"
#include "gpboost/line_search.h"

namespace gradientboost {
namespace {

// The step search of every round: the step in [0, 10] to a width of 1e-10.
constexpr double kStepMin = 0;
constexpr double kStepMax = 10;
constexpr double kStepTol = 1e-10;

// Prints the error and hands it back, so a failing step can report and return in one statement.
core::Status DogbError(core::Status error) {
  console::Error("dogb - " + error.message());
  return error;
}

}  // namespace

// Only 0 asks for the clock. A configured seed of 3 gives 3 each time, while a negative one wraps
// to a large unsigned value and still repeats.
uint64_t GeneratorSeed(const fitCmd& cmd) {
  return cmd.seed != 0 ? static_cast<uint64_t>(cmd.seed) : core::ClockSeed();
}

core::Result<FittedGB> dogb(const fitCmd& cmd, const std::string& filename, const std::string& depvar,
                            const op::Matrix& XCols, const std::vector<double>& YTrain, const op::Matrix& XTestCols,
                            const std::vector<double>& YTest, double searchtuner) {
  console::Info("dogb");
  return FitSeeded(cmd, GeneratorSeed(cmd), filename, depvar, XCols, YTrain, XTestCols, YTest, searchtuner);
}

core::Result<FittedGB> FitSeeded(const fitCmd& cmd, uint64_t seed, const std::string& /*filename*/,
                                 const std::string& /*depvar*/, const op::Matrix& XCols,
                                 const std::vector<double>& YTrain, const op::Matrix& XTestCols,
                                 const std::vector<double>& YTest, double searchtuner) {
  // One generator is shared by the boosting rounds and the genetic programming inside them, so a
  // single seed governs both. Both draw from the same sequence, so an extra draw in one shifts
  // what the other gets.
  auto rng = std::make_shared<core::Rng>(seed);

  // An empty name means mse. This matters for evalName, which is empty by default and is written
  // as empty in the fit-parameter text.
  const std::string lossName = cmd.lossName.empty() ? "mse" : cmd.lossName;
  const std::string evalName = cmd.evalName.empty() ? "mse" : cmd.evalName;
  const core::Result<symreg::metrics::MetricPtr> lossMetric = symreg::metrics::ParseMetric(lossName, 1);
  if (!lossMetric.ok()) return DogbError(lossMetric.status());
  const core::Result<symreg::metrics::MetricPtr> evalMetric = symreg::metrics::ParseMetric(evalName, 1);
  if (!evalMetric.ok()) return DogbError(evalMetric.status());
  // A metric can parse well and still offer no derivative; the cast then gives null. Boosting
  // needs the differentiable interface for Loss, while config.LossMetric takes the plain one.
  auto loss = std::dynamic_pointer_cast<const symreg::metrics::DiffMetric>(*lossMetric);
  if (!loss) {
    console::Warn("dogb metric not differentiable");
    return meta::ErrNotDifferentiable((*lossMetric)->String());
  }

  auto gb = std::make_shared<meta::GradientBoosting>();
  // This is a reference into the model, not a copy: what is set through it is what Fit sees, so it
  // must be filled before that call.
  symreg::GPConfig& config = gb->GPConfig;
  config.LossMetric = *lossMetric;
  config.EvalMetric = *evalMetric;
  config.ParsimonyCoeff = cmd.parsimonyCoeff;
  config.PolishBest = cmd.polishBest;
  config.PolishEvaluations = cmd.polishEvaluations;
  config.PolishProgressGenerations = cmd.polishProgressGenerations;
  config.PolishProgressTolerance = cmd.polishProgressTolerance;
  config.Funcs = cmd.funcs;
  config.ConstMin = cmd.constMin;
  config.ConstMax = cmd.constMax;
  config.PConst = cmd.pConst;
  config.PFull = cmd.pFull;
  config.PLeaf = cmd.pLeaf;
  config.MinHeight = cmd.minHeight;
  config.MaxHeight = cmd.maxHeight;
  config.NPopulations = cmd.nPops;
  config.NIndividuals = cmd.popSize;
  config.NGenerations = cmd.nGenerations;
  config.PHoistMutation = cmd.pHoistMut;
  config.PSubtreeMutation = cmd.pSubtreeMut;
  config.PPointMutation = cmd.pPointMut;
  config.PointMutationRate = cmd.pointMutRate;
  config.PSubtreeCrossover = cmd.pSubtreeCross;
  config.RNG = rng;
  gb->NRounds = cmd.nRounds;
  gb->NEarlyStoppingRounds = cmd.nEarlyStoppingRounds;
  gb->LearningRate = cmd.learningRate;
  gb->Loss = loss;
  gb->RowSampling = cmd.rowSampling;
  gb->ColSampling = cmd.colSampling;
  gb->UseBestRounds = cmd.useBestRounds;
  gb->MonitorEvery = cmd.monitorEvery;
  gb->RNG = rng;
  if (cmd.lineSearch) gb->LineSearcher = std::make_shared<meta::GoldenLineSearch>(kStepMin, kStepMax, kStepTol);

  // The test rows go in as the validation set, so early stopping watches the same rows that the
  // accuracy below is measured on.
  if (core::Status fitted = gb->Fit(XCols, YTrain, nullptr, &XTestCols, &YTest, nullptr, cmd.verbose); !fitted.ok()) {
    return DogbError(std::move(fitted));
  }
  const core::Result<std::vector<double>> predictions = gb->Predict(XTestCols, false);
  if (!predictions.ok()) return DogbError(predictions.status());
  FittedGB fitted;
  fitted.accuracy = familyio::CandidateAccuracy(YTest, *predictions, searchtuner);
  // From here on the model is held through a pointer to const, so holders of the result can share
  // it but not refit it.
  fitted.model = std::move(gb);
  return fitted;
}

}  // namespace gradientboost
