// The settings of the genetic-programming estimator and the generator of the
// configurations that the symbolic-regression family tries: a fresh draw, or
// a perturbation of a stored configuration within +-50 % of its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/random.h"
#include "gp/metrics/metric.h"

namespace symreg {

// When polishing stops, besides the optimiser's own rules: after
// kPolishProgressGenerations generations in which the best fitness improved by
// no more than kPolishProgressTolerance of itself, and at the latest after
// kPolishEvaluations evaluations. Chosen from the accuracy/time curve of
// bench/gpboost/polish_curve.cpp: most polishes settle within a few hundred
// evaluations and stop there, while the few that keep improving go on up to
// the cap. A boosting fit then takes under a tenth of its time without the
// rules, and keeps about half of the mean test accuracy a flat cap of 1000
// evaluations gives up on the diabetes set (at 1.7 times that cap's time).
inline constexpr uint64_t kPolishEvaluations = 5000;
inline constexpr unsigned kPolishProgressGenerations = 20;
inline constexpr double kPolishProgressTolerance = 1e-6;

struct GPConfig {
  metrics::MetricPtr LossMetric;  // the fitness to minimise; required
  metrics::MetricPtr EvalMetric;  // kept for reporting; MSE when absent
  double ParsimonyCoeff = 0;      // added to the fitness once per node
  bool PolishBest = false;        // tune the best program's constants after the search
  // Evaluations one polish may spend (0: no cap), and the generations
  // (0: no such rule) over which a relative gain of the best fitness up to
  // the tolerance counts as none and stops the polish. Counts, not times, so
  // that a seeded fit always polishes alike. Settings of this build: neither
  // stored nor shown with the configuration.
  uint64_t PolishEvaluations = kPolishEvaluations;
  unsigned PolishProgressGenerations = kPolishProgressGenerations;
  double PolishProgressTolerance = kPolishProgressTolerance;
  // Scores the points of one polishing generation: calls score(i) for every i
  // below count, in any order and on any threads (the polishing objective is
  // safe for that; the results are taken in index order afterwards, so the
  // polish is the same either way). Empty: on the process's worker pool.
  std::function<void(size_t count, const std::function<void(size_t)>& score)> PolishRunner;
  std::string Funcs;              // function names separated by ","
  double ConstMin = 0;            // range of new random constants
  double ConstMax = 0;
  double PConst = 0;  // a new leaf is a constant (else a variable)
  double PFull = 0;   // a new tree is made by the full method (else grow)
  double PLeaf = 0;   // a grow node at or below the minimum height is a leaf
  unsigned MinHeight = 0;
  unsigned MaxHeight = 0;
  unsigned NPopulations = 0;
  unsigned NIndividuals = 0;  // per population
  unsigned NGenerations = 0;
  // Weights of the three mutation kinds; their sum is the probability that an
  // offspring is mutated.
  double PHoistMutation = 0;
  double PSubtreeMutation = 0;
  double PPointMutation = 0;
  double PointMutationRate = 0;  // per-node probability inside a point mutation
  double PSubtreeCrossover = 0;  // crossover probability of an offspring not mutated
  // The search's generator and the seed source of polishing; absent means a
  // clock-seeded search and no polishing of constants.
  std::shared_ptr<core::Rng> RNG;
};

// A configuration to try. With oldvalid 0 a fresh draw (loss MSE, functions
// "add,sub,mul,div", heights 3..7, one population, random constants range,
// probabilities and sizes); otherwise every tunable value of oldprog drawn
// within +-50 % of itself (heights 2..5). Draws use the process-wide random
// source through the random-draw helpers; never reproducible.
GPConfig NewDefaultGPConfig(const GPConfig& oldprog, int oldvalid);

// One "Label: value" line per setting, joined by line breaks. lossName and
// evalName stand for the metrics (the estimator prints the ones it uses).
std::string ConfigText(const GPConfig& config, const std::string& lossName, const std::string& evalName);
// ConfigText with the configuration's own metrics (empty text when absent).
std::string String(const GPConfig& config);

}  // namespace symreg
