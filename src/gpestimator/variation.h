// Variation operators on formula trees. Each takes trees and returns new ones
// (trees are immutable); the caller simplifies the results. Positions are
// drawn with node weight functions (Sample of the tree utilities).
#pragma once

#include <functional>
#include <utility>

#include "core/random.h"
#include "gp/op/operator.h"
#include "gp/op/tree.h"

namespace symreg {

// Makes a new random tree.
using OperatorMaker = std::function<op::OpPtr(core::Rng& rng)>;
// Changes one node (keeping its operands when it has any).
using OperatorMutator = std::function<op::OpPtr(const op::OpPtr& node, core::Rng& rng)>;

// 0.9 for functions, 0.1 for leaves: inner nodes are nine times as likely.
double FunctionBiasedWeight(const op::OpPtr& node, unsigned depth, core::Rng& rng);
// 1 for every node.
double UniformWeight(const op::OpPtr& node, unsigned depth, core::Rng& rng);

// Visits the tree bottom-up (operands in order, then the node) and changes
// each node with probability Rate through Mutate.
struct PointMutation {
  double Rate = 0;
  OperatorMutator Mutate;

  op::OpPtr Apply(const op::OpPtr& tree, core::Rng& rng) const;
};

// Replaces the subtree at a position drawn with Weight by a new random tree.
struct SubtreeMutation {
  op::NodeWeight Weight;
  OperatorMaker NewOperator;

  op::OpPtr Apply(const op::OpPtr& tree, core::Rng& rng) const;
};

// Draws a node with Weight1, then a node of its subtree with Weight2, and puts
// the inner node in the outer one's place: the tree can only shrink.
struct HoistMutation {
  op::NodeWeight Weight1;
  op::NodeWeight Weight2;

  op::OpPtr Apply(const op::OpPtr& tree, core::Rng& rng) const;
};

// Swaps a subtree of one tree, drawn with Weight, with a subtree of the other.
// Returns (first with the second's subtree, second with the first's subtree).
struct SubtreeCrossover {
  op::NodeWeight Weight;

  std::pair<op::OpPtr, op::OpPtr> Apply(const op::OpPtr& first, const op::OpPtr& second, core::Rng& rng) const;
};

}  // namespace symreg
