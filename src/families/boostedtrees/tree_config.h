// The configurations the tree family tries, and the parameter file that
// carries the best one to the next training of the same model.
//
// A first training tries the library's defaults (TreeConfig{}), then (from
// two candidates on) the random forest ForestConfig(), then (from three on)
// the thin forest ThinForestConfig(inputs), then draws from these ranges: rounds 50..600, max_depth 2..10, eta 0.01..0.3 (log
// scale), subsample and colsample_bytree 0.5..1, min_child_weight 0.5..10 and
// lambda 0.1..10 (log scale). A later training tries the stored
// configuration with its stored seed (so it fits the stored model again),
// then draws from ranges narrowed around it: rounds and the three log-scale
// values within half to twice the stored value (clipped to 10..1000 rounds
// and eta at most 1), max_depth within 2 of it (1..12), the two shares within
// 0.2 of it (0.3..1). A stored forest (parallel_trees above 1) draws forests
// near it instead: one round of eta 1, 50..200 trees, max_depth within 2 of
// it (4..20), subsample and colsample_bynode within 0.2 of it (0.3..1),
// min_child_weight within half to twice it. Every drawn configuration carries
// a seed for the library, drawn like the rest.
#pragma once

#include <optional>
#include <string>

#include "core/status.h"
#include "families/boostedtrees/booster.h"

namespace boostedtrees {

// A configuration drawn from the first training's ranges, with the process's
// generator (core::globalrng).
TreeConfig DrawConfig();
// A random forest of kForestTrees trees: one round of eta 1, max_depth
// kForestDepth, each tree on 63.2 % of the rows and 80 % of the columns at
// each split, a vanishing lambda, and leaves of a single row allowed
// (min_child_weight the weight of one row at the start: 1 for squared
// error, kOneRowTwoClass for two classes); the seed is drawn.
inline constexpr int kForestTrees = 100;
inline constexpr int kForestDepth = 12;
inline constexpr double kOneRowTwoClass = 0.25;
TreeConfig ForestConfig(Objective objective = Objective::kSquaredError);
// The forest above whose splits each choose among a third of the inputs (at
// least one) instead of 80 %: trees that differ more from each other, which
// matters when many inputs say nearly the same.
TreeConfig ThinForestConfig(size_t inputs, Objective objective = Objective::kSquaredError);
// A configuration drawn from the ranges narrowed around stored.
TreeConfig DrawNear(const TreeConfig& stored);
// The seed the library's defaults take on a first training.
uint64_t DrawSeed();

// The parameter file: the best configuration and its accuracy.
struct StoredConfig {
  TreeConfig config;
  double accuracy = 0;
};
// nullopt when the file is missing; an error when it does not read as one.
core::Result<std::optional<StoredConfig>> ReadConfigFile(const std::string& path);
core::Status WriteConfigFile(const std::string& path, const StoredConfig& stored);

// "rounds=100, depth=6, eta=0.300, subsample=1.00, colsample=1.00, minchild=1.00, lambda=1.00",
// followed by ", trees=<parallel_trees>, nodecolsample=<%.2f>" for a forest.
std::string ConfigText(const TreeConfig& config);

}  // namespace boostedtrees
