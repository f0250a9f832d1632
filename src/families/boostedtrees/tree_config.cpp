/*
 * Draws tree configurations and carries the best one between trainings as a JSON object. The draws
 * take their numbers from core::globalrng, so the order of the calls decides which configuration
 * gets which numbers. A stored configuration comes back through ReadConfigFile, which checks its
 * ranges, and DrawNear then reads parallel_trees to choose between narrowed forest ranges and
 * narrowed boosting ranges. Fields a function does not set keep TreeConfig's defaults.
 */
#include "families/boostedtrees/tree_config.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "core/files.h"
#include "core/json.h"
#include "core/random.h"

namespace boostedtrees {
namespace {

double Uniform(double low, double high) { return low + (high - low) * core::globalrng::Float64(); }
// Uniform in the logarithm, so equal ratios are equally likely: between 0.1 and 10, half the draws
// fall below 1, where a plain uniform draw would put about 9 % there.
double LogUniform(double low, double high) { return std::exp(Uniform(std::log(low), std::log(high))); }
// Both ends can be drawn: the + 1 makes IntIn(2, 10) choose among 9 values. high must not be below
// low.
int IntIn(int low, int high) { return low + static_cast<int>(core::globalrng::Int63n(high - low + 1)); }

}  // namespace

// Stays below 2^31, well inside the seed range ReadConfigFile accepts.
uint64_t DrawSeed() { return static_cast<uint64_t>(core::globalrng::Int63n(int64_t{1} << 31)); }

TreeConfig DrawConfig() {
  TreeConfig config;
  config.rounds = IntIn(50, 300);
  config.max_depth = IntIn(2, 10);
  config.eta = LogUniform(0.01, 0.3);
  config.subsample = Uniform(0.5, 1);
  config.colsample_bytree = Uniform(0.5, 1);
  config.min_child_weight = LogUniform(0.5, 10);
  config.lambda = LogUniform(0.1, 10);
  config.seed = DrawSeed();
  return config;
}

// The logistic second derivative is p(1 - p), which at p = 0.5 is 0.25, so one row already meets
// the minimum weight of a leaf. Under the default of 1 a leaf would need four rows there.
TreeConfig ForestConfig(Objective objective) {
  TreeConfig config;
  // The loss's second derivative of one row where the fit starts (at 0.5 for two classes).
  config.min_child_weight = objective == Objective::kLogistic ? kOneRowTwoClass : 1;
  config.rounds = 1;
  config.eta = 1;
  config.max_depth = kForestDepth;
  config.parallel_trees = kForestTrees;
  config.subsample = 0.632;
  config.colsample_bynode = 0.8;
  config.lambda = 1e-5;
  config.seed = DrawSeed();
  return config;
}

TreeConfig ThinForestConfig(size_t inputs, Objective objective) {
  TreeConfig config = ForestConfig(objective);
  // Zero inputs count as one, which keeps the division below defined.
  const size_t width = std::max<size_t>(1, inputs);
  // Half a column above the count, so that the library's rounding down of
  // share x inputs gives the count itself.
  const double chosen = static_cast<double>(std::max<size_t>(1, width / 3)) + 0.5;
  // With 10 inputs, 10 / 3 gives 3 and the share is 3.5 / 10 = 0.35, which the library rounds down
  // to 3 columns. With one input the share would be 1.5, so it is capped at 1.
  config.colsample_bynode = std::min(1.0, chosen / static_cast<double>(width));
  return config;
}

TreeConfig DrawNear(const TreeConfig& stored) {
  TreeConfig config;
  // More than one parallel tree is what marks a forest. This branch leaves colsample_bytree at 1
  // and copies lambda instead of drawing it; the boosted branch below leaves parallel_trees and
  // colsample_bynode at 1.
  if (stored.parallel_trees > 1) {
    config.rounds = 1;
    config.eta = 1;
    config.parallel_trees = IntIn(50, 200);
    config.max_depth = IntIn(std::max(4, stored.max_depth - 2), std::min(20, stored.max_depth + 2));
    config.subsample = Uniform(std::max(0.3, stored.subsample - 0.2), std::min(1.0, stored.subsample + 0.2));
    config.colsample_bynode =
        Uniform(std::max(0.3, stored.colsample_bynode - 0.2), std::min(1.0, stored.colsample_bynode + 0.2));
    config.min_child_weight = LogUniform(stored.min_child_weight / 2, stored.min_child_weight * 2);
    config.lambda = stored.lambda;
    config.seed = DrawSeed();
    return config;
  }
  config.rounds = IntIn(std::max(10, stored.rounds / 2), std::clamp(stored.rounds * 2, 10, 1000));
  config.max_depth = IntIn(std::max(1, stored.max_depth - 2), std::min(12, stored.max_depth + 2));
  // The cap comes after the draw, so the surplus gathers at exactly 1: a stored eta of 0.8 draws
  // from 0.4 to 1.6, and about a third of the draws end up as 1.
  config.eta = std::min(1.0, LogUniform(stored.eta / 2, stored.eta * 2));
  config.subsample = Uniform(std::max(0.3, stored.subsample - 0.2), std::min(1.0, stored.subsample + 0.2));
  config.colsample_bytree =
      Uniform(std::max(0.3, stored.colsample_bytree - 0.2), std::min(1.0, stored.colsample_bytree + 0.2));
  config.min_child_weight = LogUniform(stored.min_child_weight / 2, stored.min_child_weight * 2);
  config.lambda = LogUniform(stored.lambda / 2, stored.lambda * 2);
  config.seed = DrawSeed();
  return config;
}

core::Result<std::optional<StoredConfig>> ReadConfigFile(const std::string& path) {
  if (!core::FileExists(path)) return std::optional<StoredConfig>{};
  auto text = core::ReadFile(path);
  if (!text.ok()) return text.status();
  // Without exceptions a malformed text gives a discarded value, which is no object either, so the
  // next check catches both cases.
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return core::Error("not a JSON object");
  StoredConfig stored;
  TreeConfig& c = stored.config;
  // Writes out before checking the range, so out may hold a refused value; callers return an error
  // then and drop stored whole.
  const auto number = [&](const char* key, double low, double high, double& out) -> bool {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number()) return false;
    out = it->get<double>();
    return std::isfinite(out) && out >= low && out <= high;
  };
  // Whole numbers are read as doubles first and cut to integers below, so a depth of 6.9 becomes
  // 6. The seed's bound of 9e15 lies under 2^53, up to which a double holds each integer exactly.
  double rounds = 0, depth = 0, seed = 0;
  if (!number("rounds", 1, 100000, rounds) || !number("max_depth", 1, 64, depth) || !number("eta", 1e-6, 1, c.eta) ||
      !number("subsample", 0.01, 1, c.subsample) || !number("colsample_bytree", 0.01, 1, c.colsample_bytree) ||
      !number("min_child_weight", 0, 1e6, c.min_child_weight) || !number("lambda", 0, 1e6, c.lambda) ||
      !number("seed", 0, 9e15, seed) || !number("accuracy", -1e300, 1e300, stored.accuracy)) {
    return core::Error("a tree parameter is missing or out of range");
  }
  // A forest's keys; a file without them holds a boosted configuration.
  double trees = 1;
  // Once parallel_trees is present colsample_bynode must be too; colsample_bynode alone is
  // ignored.
  if (doc.contains("parallel_trees") &&
      (!number("parallel_trees", 1, 10000, trees) || !number("colsample_bynode", 0.01, 1, c.colsample_bynode))) {
    return core::Error("a tree parameter is missing or out of range");
  }
  c.parallel_trees = static_cast<int>(trees);
  c.rounds = static_cast<int>(rounds);
  c.max_depth = static_cast<int>(depth);
  c.seed = static_cast<uint64_t>(seed);
  return std::optional<StoredConfig>(stored);
}

core::Status WriteConfigFile(const std::string& path, const StoredConfig& stored) {
  const TreeConfig& c = stored.config;
  core::json::Json doc;
  doc["rounds"] = c.rounds;
  doc["max_depth"] = c.max_depth;
  doc["eta"] = c.eta;
  doc["subsample"] = c.subsample;
  doc["colsample_bytree"] = c.colsample_bytree;
  doc["min_child_weight"] = c.min_child_weight;
  doc["lambda"] = c.lambda;
  // Leaving the keys out loses nothing for a boosted configuration that has the default
  // colsample_bynode, since ReadConfigFile then keeps 1 for both.
  if (c.parallel_trees > 1) {
    doc["parallel_trees"] = c.parallel_trees;
    doc["colsample_bynode"] = c.colsample_bynode;
  }
  doc["seed"] = c.seed;
  doc["accuracy"] = stored.accuracy;
  return core::WriteFileAtomic(path, core::json::MarshalIndent(doc), 0644);
}

// The seed is not shown, so configurations that differ only in it read the same.
std::string ConfigText(const TreeConfig& c) {
  const std::string forest =
      c.parallel_trees > 1 ? fmt::sprintf(", trees=%d, nodecolsample=%.2f", c.parallel_trees, c.colsample_bynode) : "";
  return fmt::sprintf("rounds=%d, depth=%d, eta=%.3f, subsample=%.2f, colsample=%.2f, minchild=%.2f, lambda=%.2f",
                      c.rounds, c.max_depth, c.eta, c.subsample, c.colsample_bytree, c.min_child_weight, c.lambda) +
         forest;
}

}  // namespace boostedtrees
