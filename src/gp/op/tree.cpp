/*
 * Walks formula trees in pre-order and builds altered trees from them. The reading functions hand
 * a visitor to walk, which numbers the nodes through one counter shared by the whole recursion.
 * ReplaceAt counts nodes in the same order through its filter, so a position found by Select or
 * Sample fits it for the same tree. GetConsts and SetConsts likewise agree on the order of
 * constants.
 */
#include "gp/op/tree.h"

namespace symreg::op {
namespace {

// Returns true when the visitor asked to stop.
bool WalkFrom(const OpPtr& node, unsigned depth, unsigned& position, const Visitor& visitor) {
  // The counter goes up once per node before its operands are visited, which makes the positions
  // pre-order. A true answer is passed up through every level and so ends the whole walk.
  if (visitor(node, depth, position++)) return true;
  for (unsigned i = 0; i < node->Arity(); ++i) {
    const OpPtr& operand = node->Operand(i);
    if (operand && WalkFrom(operand, depth + 1, position, visitor)) return true;
  }
  return false;
}

OpPtr ReplaceFrom(const OpPtr& node, const NodeFilter& when, const NodeMaker& how, bool stopAtFirst,
                  bool& replaced) {
  if (when(node)) {
    replaced = true;
    return how(node);
  }
  OpPtr result = node;
  for (unsigned i = 0; i < node->Arity(); ++i) {
    // The flag is shared by the whole recursion, so a replacement deep inside operand 0 also
    // leaves the later operands of all nodes above it alone.
    if (stopAtFirst && replaced) break;
    const OpPtr& operand = node->Operand(i);
    if (!operand) continue;
    OpPtr updated = ReplaceFrom(operand, when, how, stopAtFirst, replaced);
    // The reference operand points into node, not into result, so it stays valid when result is
    // exchanged. Pointers are compared, so node itself comes back when nothing below it changed.
    if (updated != operand) result = result->SetOperand(i, std::move(updated));
  }
  return result;
}

}  // namespace

void walk(const OpPtr& tree, const Visitor& visitor) {
  if (!tree) return;
  unsigned position = 0;
  WalkFrom(tree, 0, position, visitor);
}

unsigned Count(const OpPtr& tree, const NodeFilter& filter) {
  unsigned count = 0;
  walk(tree, [&](const OpPtr& node, unsigned, unsigned) {
    if (filter(node)) ++count;
    return false;
  });
  return count;
}

unsigned Size(const OpPtr& tree) {
  return Count(tree, [](const OpPtr&) { return true; });
}

OpPtr Select(const OpPtr& tree, unsigned position) {
  OpPtr found;
  walk(tree, [&](const OpPtr& node, unsigned, unsigned at) {
    if (at != position) return false;
    found = node;
    return true;
  });
  return found;
}

std::pair<OpPtr, unsigned> Sample(const OpPtr& tree, const NodeWeight& weight, core::Rng& rng) {
  std::vector<OpPtr> nodes;
  std::vector<double> runningSums;
  double total = 0;
  walk(tree, [&](const OpPtr& node, unsigned depth, unsigned) {
    // The weight function may draw from rng too, so calling it for all nodes before the draw below
    // fixes the order of random numbers.
    total += weight(node, depth, rng);
    nodes.push_back(node);
    runningSums.push_back(total);
    return false;
  });
  if (nodes.empty()) return {nullptr, 0};
  // With weights 1, 0 and 3 the running sums are 1, 1 and 4; a draw of 0.5 gives the threshold 2
  // and takes position 2. If all weights are 0, the threshold is 0 and the root is taken.
  const double threshold = rng.Float64() * total;
  for (unsigned i = 0; i < runningSums.size(); ++i) {
    if (runningSums[i] >= threshold) return {nodes[i], i};
  }
  // Only reachable with NaN weights: no running sum compares.
  const unsigned last = static_cast<unsigned>(nodes.size() - 1);
  return {nodes[last], last};
}

OpPtr Replace(const OpPtr& tree, const NodeFilter& when, const NodeMaker& how, bool stopAtFirst) {
  if (!tree) return tree;
  bool replaced = false;
  return ReplaceFrom(tree, when, how, stopAtFirst, replaced);
}

OpPtr ReplaceAt(const OpPtr& tree, unsigned position, OpPtr node) {
  unsigned remaining = position;
  return Replace(
      tree,
      [&](const OpPtr&) {
        // Called once per node in pre-order: for position 2 in add(x0, 2.5) remaining is 2 at the
        // root, 1 at x0 and 0 at the constant, which matches. It then stays 0, and only
        // stopAtFirst keeps later nodes from matching as well.
        if (remaining == 0) return true;
        --remaining;
        return false;
      },
      [&](const OpPtr&) { return node; }, true);
}

std::vector<double> GetConsts(const OpPtr& tree) {
  std::vector<double> values;
  walk(tree, [&](const OpPtr& node, unsigned, unsigned) {
    if (node->kind() == Kind::Const) values.push_back(node->Value());
    return false;
  });
  return values;
}

namespace {

// SetConsts below the node: every node on a path to a replaced constant is
// rebuilt once with all its new operands (the polishing search calls this for
// every point it scores, so no node is copied per changed operand).
OpPtr SetConstsFrom(const OpPtr& node, const std::vector<double>& values, size_t& next) {
  // The index next runs through the whole recursion. A constant is made anew even if its value is
  // the same, so the nodes above it are rebuilt.
  if (node->kind() == Kind::Const) return next < values.size() ? Const(values[next++]) : node;
  std::array<OpPtr, 3> operands;
  bool changed = false;
  for (unsigned i = 0; i < node->Arity(); ++i) {
    const OpPtr& operand = node->Operand(i);
    if (!operand) continue;
    operands[i] = SetConstsFrom(operand, values, next);
    changed = changed || operands[i] != operand;
  }
  return changed ? MakeNode(node->kind(), node->Value(), node->Index(), std::move(operands)) : node;
}

}  // namespace

OpPtr SetConsts(const OpPtr& tree, const std::vector<double>& values) {
  if (!tree) return tree;
  size_t next = 0;
  return SetConstsFrom(tree, values, next);
}

}  // namespace symreg::op
