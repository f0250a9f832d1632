// Tree utilities on which the search's variation operators rest. Positions are
// pre-order positions: the root is 0, then the subtree of operand 0, then that
// of operand 1, and so on; depth is 0 at the root. Missing operands (functions
// fresh from ParseFunc) are not nodes and are skipped. Functions that alter a
// tree return a new tree sharing every unchanged subtree with the old one.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "core/random.h"
#include "gp/op/operator.h"

namespace symreg::op {

// Answers true to stop the whole walk.
using Visitor = std::function<bool(const OpPtr& node, unsigned depth, unsigned position)>;
using NodeFilter = std::function<bool(const OpPtr& node)>;
using NodeWeight = std::function<double(const OpPtr& node, unsigned depth, core::Rng& rng)>;
using NodeMaker = std::function<OpPtr(const OpPtr& node)>;

// Visits every node in pre-order until the visitor answers true.
void walk(const OpPtr& tree, const Visitor& visitor);

// Number of nodes for which filter answers true.
unsigned Count(const OpPtr& tree, const NodeFilter& filter);

// Number of nodes of the tree.
unsigned Size(const OpPtr& tree);

// The node at a position; empty when the position is beyond the last node.
OpPtr Select(const OpPtr& tree, unsigned position);

// Weighted draw of one node: the weights of all nodes are computed in
// pre-order, then r is drawn uniform in [0, 1) and the first position whose
// running sum of weights is >= r * total is taken. Returns (node, position).
std::pair<OpPtr, unsigned> Sample(const OpPtr& tree, const NodeWeight& weight, core::Rng& rng);

// Pre-order rewrite: a node for which `when` answers true is replaced by
// how(node) and its subtree is not visited; other nodes have their operands
// processed in order. With stopAtFirst, the rest of the tree is kept as it is
// after the first replacement.
OpPtr Replace(const OpPtr& tree, const NodeFilter& when, const NodeMaker& how, bool stopAtFirst);

// The tree with the node at a position replaced by node (unchanged when the
// position is beyond the last node).
OpPtr ReplaceAt(const OpPtr& tree, unsigned position, OpPtr node);

// The values of all Const nodes, in pre-order.
std::vector<double> GetConsts(const OpPtr& tree);

// The tree with the k-th Const in pre-order set to values[k]. Constants beyond
// the end of the list keep their values.
OpPtr SetConsts(const OpPtr& tree, const std::vector<double>& values);

}  // namespace symreg::op
