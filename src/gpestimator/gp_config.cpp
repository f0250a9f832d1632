/*
 * Produces settings for the genetic search and renders settings as text. NewDefaultGPConfig either
 * draws a fresh configuration or varies a given one; both paths start from BaseConfig, which fixes
 * the loss, the functions and the population count. The random values come from the global
 * generator and the algoutils draws, not from the RNG of a configuration. ConfigText is separate
 * from this and takes the metric names from its caller, so an estimator can report the metrics it
 * really uses.
 */
#include "gpestimator/gp_config.h"

#include <cmath>
#include <vector>

#include "core/numtext.h"
#include "data/random_draws.h"

namespace symreg {
namespace {

// Fresh draws pick one element out of long lists of candidates: kListLength
// uniform values per probability, and permutations of the integer ranges.
constexpr int kListLength = 450;

// The position must be below kListLength. Each call builds a list of its own and keeps one
// element, so two settings read at the same position do not share a value.
double FromList(double min, double max, int position) {
  return algoutils::RandFloats(min, max, kListLength)[static_cast<size_t>(position)];
}

// The position must lie within the permutation, so the limits of the draws in FreshConfig depend
// on the ranges used there. Widening a draw without widening its range could read past the end.
int FromPermutation(int min, int max, int position) {
  return algoutils::RandInts(min, max)[static_cast<size_t>(position)];
}

// Uniform in [0.5 old, 1.5 old) (the interval reversed for a negative old).
double Perturb(double old) { return algoutils::RandFloatsSingle(old - 0.5 * old, old + 0.5 * old); }

// Uniform integer between trunc(0.5 old) and trunc(1.5 old), both included.
unsigned Perturb(unsigned old) {
  // Truncation rounds both limits down: for 5 they are 2.5 and 7.5, so the result lies between 2
  // and 7. An old value of 0 gives 0 for both.
  const int low = static_cast<int>(std::trunc(0.5 * old));
  const int high = static_cast<int>(std::trunc(1.5 * old));
  const int value = algoutils::RandIntsSingle(low, high);
  // A negative value cast to unsigned would become a huge count, so it is cut to 0.
  return value < 0 ? 0u : static_cast<unsigned>(value);
}

// Holds what fresh and perturbed configurations have in common. EvalMetric is not set here; NewGP
// puts in MSE when it finds none.
GPConfig BaseConfig() {
  GPConfig config;
  config.LossMetric = std::make_shared<metrics::MSE>();
  config.PolishBest = true;
  config.Funcs = "add,sub,mul,div";
  config.NPopulations = 1;
  return config;
}

GPConfig FreshConfig() {
  GPConfig config = BaseConfig();
  config.ParsimonyCoeff = 0.00001;
  config.MinHeight = 3;
  config.MaxHeight = 7;
  // Positions into the candidate lists; element position + 1 is taken.
  const int a = static_cast<int>(core::globalrng::Int63n(4));
  // The draw gives 0 to 448, so b + 1 runs from 1 to 449, the last index of a list of kListLength.
  // Changing either number means checking the other.
  const int b = static_cast<int>(core::globalrng::Int63n(449));
  const int c = static_cast<int>(core::globalrng::Int63n(89));
  const int d = static_cast<int>(core::globalrng::Int63n(96));
  // The two ranges lie on opposite sides of zero, so ConstMin is below ConstMax for every a. The
  // permutations are separate, so a maximum of 5 need not come with a minimum of -5.
  config.ConstMax = FromPermutation(2, 7, a + 1);
  config.ConstMin = FromPermutation(-7, -2, a + 1);
  config.PConst = FromList(0.025, 0.75, b + 1);
  config.PFull = FromList(0.025, 0.75, b + 1);
  config.PLeaf = FromList(0.015, 0.545, b + 1);
  config.NIndividuals = static_cast<unsigned>(FromPermutation(10, 100, c + 1));
  config.NGenerations = static_cast<unsigned>(FromPermutation(3, 100, d + 1));
  config.PHoistMutation = FromList(0.05, 0.615, b + 1);
  config.PPointMutation = FromList(0.05, 0.615, b + 1);
  config.PSubtreeMutation = FromList(0.05, 0.615, b + 1);
  config.PointMutationRate = FromList(0.015, 0.55, b + 1);
  config.PSubtreeCrossover = FromList(0.025, 0.75, b + 1);
  return config;
}

// Only the numeric settings passed through Perturb come from old. Its loss, functions, polishing
// flag and RNG are not carried over, and the heights are fixed at 2 and 5 whatever it had.
GPConfig PerturbedConfig(const GPConfig& old) {
  GPConfig config = BaseConfig();
  config.ParsimonyCoeff = Perturb(old.ParsimonyCoeff);
  // Perturbing keeps the sign: -4 ends up between -6 and -2. A negative minimum and a positive
  // maximum therefore cannot cross.
  config.ConstMin = Perturb(old.ConstMin);
  config.ConstMax = Perturb(old.ConstMax);
  config.PConst = Perturb(old.PConst);
  config.PFull = Perturb(old.PFull);
  config.PLeaf = Perturb(old.PLeaf);
  config.MinHeight = 2;
  config.MaxHeight = 5;
  config.NIndividuals = Perturb(old.NIndividuals);
  config.NGenerations = Perturb(old.NGenerations);
  config.PHoistMutation = Perturb(old.PHoistMutation);
  config.PSubtreeMutation = Perturb(old.PSubtreeMutation);
  config.PPointMutation = Perturb(old.PPointMutation);
  config.PointMutationRate = Perturb(old.PointMutationRate);
  config.PSubtreeCrossover = Perturb(old.PSubtreeCrossover);
  return config;
}

// An unset metric gives an empty name, so a configuration without EvalMetric can still be printed.
std::string MetricName(const metrics::MetricPtr& metric) { return metric ? metric->String() : ""; }

}  // namespace

GPConfig NewDefaultGPConfig(const GPConfig& oldprog, int oldvalid) {
  // With oldvalid 0 the old configuration is not read at all; any other value, negative ones
  // included, perturbs it.
  return oldvalid == 0 ? FreshConfig() : PerturbedConfig(oldprog);
}

// The names are parameters because GP::String passes those of its own metrics, and its loss may be
// wrapped in Negative, unlike the one in the configuration.
std::string ConfigText(const GPConfig& config, const std::string& lossName, const std::string& evalName) {
  const auto number = [](double value) { return core::FormatShortest64(value); };
  const auto line = [](const char* label, const std::string& value) { return std::string(label) + ": " + value; };
  const std::vector<std::string> lines = {
      line("Loss metric", lossName),
      line("Evaluation metric", evalName),
      line("Parsimony coefficient", number(config.ParsimonyCoeff)),
      line("Polish best program", config.PolishBest ? "true" : "false"),
      line("Functions", config.Funcs),
      line("Constant minimum", number(config.ConstMin)),
      line("Constant maximum", number(config.ConstMax)),
      line("Constant probability", number(config.PConst)),
      line("Full initialization probability", number(config.PFull)),
      line("Terminal probability", number(config.PLeaf)),
      line("Minimum height", std::to_string(config.MinHeight)),
      line("Maximum height", std::to_string(config.MaxHeight)),
      line("Number of populations", std::to_string(config.NPopulations)),
      line("Number of individuals per population", std::to_string(config.NIndividuals)),
      line("Number of generations", std::to_string(config.NGenerations)),
      line("Hoist mutation probability", number(config.PHoistMutation)),
      line("Subtree mutation probability", number(config.PSubtreeMutation)),
      line("Point mutation probability", number(config.PPointMutation)),
      line("Point mutation rate", number(config.PointMutationRate)),
      line("Subtree crossover probability", number(config.PSubtreeCrossover)),
  };
  std::string text;
  for (const std::string& l : lines) {
    // The break goes before every line but the first, so the text does not end in one. The test
    // works because each line holds at least its label and is never empty.
    if (!text.empty()) text += '\n';
    text += l;
  }
  return text;
}

// Names the metrics as configured, so a missing evaluation metric shows as empty here, whereas
// GP::String shows the default that NewGP filled in.
std::string String(const GPConfig& config) {
  return ConfigText(config, MetricName(config.LossMetric), MetricName(config.EvalMetric));
}

}  // namespace symreg
