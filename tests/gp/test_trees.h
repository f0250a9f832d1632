// Formula trees for tests: random trees for property tests, and an
// unambiguous prefix text for comparing tree shapes.
#pragma once

#include <string>
#include <vector>

#include "core/random.h"
#include "gp/op/operator.h"

namespace symreg::op::testing {

// A random tree of at most maxDepth levels below the root over variables
// 0 .. columns-1; constants are drawn in [-3, 3). `kinds` lists the functions
// to draw from (all functions when empty).
OpPtr RandomTree(core::Rng& rng, unsigned maxDepth, unsigned columns, const std::vector<Kind>& kinds = {});

// Random columns of n rows with values in [low, high).
Matrix RandomMatrix(core::Rng& rng, unsigned columns, size_t rows, double low, double high);

// "add(x0, mul(2.5, x1))": names with operands, every node explicit.
std::string Prefix(const OpPtr& tree);

}  // namespace symreg::op::testing
