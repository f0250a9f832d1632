/*
 * Builds varied trees without touching the ones passed in. The three subtree operators draw a node
 * together with its position through op::Sample and rebuild the tree with op::ReplaceAt, while
 * point mutation recurses over the nodes itself. When a tree or a needed function is absent, the
 * input comes back unchanged.
 */
#include "gpestimator/variation.h"

namespace symreg {

double FunctionBiasedWeight(const op::OpPtr& node, unsigned, core::Rng&) { return node->IsLeaf() ? 0.1 : 0.9; }

double UniformWeight(const op::OpPtr&, unsigned, core::Rng&) { return 1; }

op::OpPtr PointMutation::Apply(const op::OpPtr& tree, core::Rng& rng) const {
  if (!tree) return tree;
  op::OpPtr node = tree;
  for (unsigned i = 0; i < tree->Arity(); ++i) {
    const op::OpPtr& operand = tree->Operand(i);
    if (!operand) continue;
    op::OpPtr mutated = Apply(operand, rng);
    // Compares pointers, so a branch in which nothing mutated stays shared and its parent is not
    // rebuilt.
    if (mutated != operand) node = node->SetOperand(i, std::move(mutated));
  }
  if (rng.Float64() < Rate && Mutate) node = Mutate(node, rng);
  return node;
}

op::OpPtr SubtreeMutation::Apply(const op::OpPtr& tree, core::Rng& rng) const {
  if (!tree || !Weight || !NewOperator) return tree;
  const unsigned position = op::Sample(tree, Weight, rng).second;
  return op::ReplaceAt(tree, position, NewOperator(rng));
}

op::OpPtr HoistMutation::Apply(const op::OpPtr& tree, core::Rng& rng) const {
  if (!tree || !Weight1 || !Weight2) return tree;
  const auto [outer, position] = op::Sample(tree, Weight1, rng);
  // The draw covers outer's own subtree, so if outer is a leaf it can yield nothing else and the
  // formula stays the same.
  const op::OpPtr inner = op::Sample(outer, Weight2, rng).first;
  return op::ReplaceAt(tree, position, inner);
}

std::pair<op::OpPtr, op::OpPtr> SubtreeCrossover::Apply(const op::OpPtr& first, const op::OpPtr& second,
                                                        core::Rng& rng) const {
  if (!first || !second || !Weight) return {first, second};
  const auto [fromFirst, i] = op::Sample(first, Weight, rng);
  const auto [fromSecond, j] = op::Sample(second, Weight, rng);
  return {op::ReplaceAt(first, i, fromSecond), op::ReplaceAt(second, j, fromFirst)};
}

}  // namespace symreg
