/*
 * Checks the tree operators that programs are varied with: point mutation, subtree mutation, hoist
 * mutation and crossover. Each operator is configured with functions, a node weight that steers
 * which node is drawn and, for some, a function that makes the replacement. Weights that are zero
 * everywhere but at one node turn the random draw into a fixed choice, so exact results can be
 * compared. With the real weights only size rules are checked, over many draws.
 */
#include <gtest/gtest.h>

#include "gp/op/operator.h"
#include "gp/op/tree.h"
#include "gpestimator/variation.h"

namespace {

namespace op = symreg::op;
using op::OpPtr;

// x0 + x2 * 3: pre-order positions 0 add, 1 x0, 2 mul, 3 x2, 4 const 3.
OpPtr SampleTree() { return op::Add(op::Var(0), op::Mul(op::Var(2), op::Const(3))); }

// A weight that picks exactly the node whose display text is wanted.
op::NodeWeight Only(const std::string& text) {
  // The text is captured by value because the returned weight outlives the argument. Nodes with
  // the same display text would share the weight, so the wanted text must be unique in the tree.
  return [text](const OpPtr& node, unsigned, core::Rng&) { return node->String() == text ? 1.0 : 0.0; };
}

// A function node weighs nine times as much as a leaf; with equal weights, the many leaves of a
// tree would take most draws.
TEST(VariationTest, NodeWeightsFavourFunctions) {
  core::Rng rng(1);
  EXPECT_DOUBLE_EQ(symreg::FunctionBiasedWeight(op::Var(0), 0, rng), 0.1);
  EXPECT_DOUBLE_EQ(symreg::FunctionBiasedWeight(op::Add(op::Var(0), op::Var(2)), 0, rng), 0.9);
  EXPECT_DOUBLE_EQ(symreg::UniformWeight(op::Var(0), 3, rng), 1.0);
}

TEST(VariationTest, PointMutationVisitsOperandsBeforeTheirNode) {
  core::Rng rng(5);
  std::vector<std::string> visited;
  symreg::PointMutation mutation;
  // A rate of 1 mutates at each node, so the order and the result do not depend on the generator.
  mutation.Rate = 1;
  mutation.Mutate = [&](const OpPtr& node, core::Rng&) {
    visited.push_back(node->Name());
    if (node->kind() == op::Kind::Const) return op::Const(node->Value() * 2);
    // The operands are already mutated when their parent is visited: the constant 3 has become 6,
    // so x2*3 turns into x2-6.
    if (node->kind() == op::Kind::Mul) return op::Sub(node->Operand(0), node->Operand(1));
    return node;
  };
  const OpPtr mutated = mutation.Apply(SampleTree(), rng);
  EXPECT_EQ(visited, (std::vector<std::string>{"x0", "x2", "3", "mul", "add"}));
  EXPECT_EQ(mutated->String(), "x0+x2-6");

  mutation.Rate = 0;
  const OpPtr tree = SampleTree();
  EXPECT_EQ(mutation.Apply(tree, rng), tree);  // nothing changed, nothing copied
}

TEST(VariationTest, SubtreeMutationReplacesTheDrawnSubtree) {
  core::Rng rng(2);
  // Only the product has a weight, so the draw must land on it; the generator function then
  // supplies the constant 9 in its place.
  symreg::SubtreeMutation mutation{Only("x2*3"), [](core::Rng&) { return op::Const(9); }};
  EXPECT_EQ(mutation.Apply(SampleTree(), rng)->String(), "x0+9");
}

TEST(VariationTest, HoistMutationLiftsAnInnerNodeAndNeverGrows) {
  core::Rng rng(3);
  // The first weight draws the subtree x2*3, the second draws x2 inside it, and the inner node
  // takes the place of the whole subtree.
  symreg::HoistMutation exact{Only("x2*3"), Only("x2")};
  EXPECT_EQ(exact.Apply(SampleTree(), rng)->String(), "x0+x2");

  symreg::HoistMutation random{symreg::FunctionBiasedWeight, symreg::UniformWeight};
  const OpPtr tree = op::Sub(op::Div(op::Var(0), op::Add(op::Var(2), op::Const(1))), op::Mul(op::Var(3), op::Var(0)));
  // The hoisted node comes from within the subtree it replaces, so no draw may exceed the original
  // nine nodes.
  for (int draw = 0; draw < 100; ++draw) EXPECT_LE(op::Size(random.Apply(tree, rng)), op::Size(tree));
}

TEST(VariationTest, CrossoverSwapsTheDrawnSubtrees) {
  core::Rng rng(4);
  const OpPtr other = op::Sub(op::Var(5), op::Const(1));
  // The weight picks "x2*3" in the first tree and "x5" in the second.
  symreg::SubtreeCrossover exact{[](const OpPtr& node, unsigned, core::Rng&) {
    return node->String() == "x2*3" || node->String() == "x5" ? 1.0 : 0.0;
  }};
  // One weight function serves both trees. The product moves into the second tree and x5 into the
  // first.
  const auto [first, second] = exact.Apply(SampleTree(), other, rng);
  EXPECT_EQ(first->String(), "x0+x5");
  EXPECT_EQ(second->String(), "x2*3-1");

  symreg::SubtreeCrossover random{symreg::FunctionBiasedWeight};
  for (int draw = 0; draw < 50; ++draw) {
    const auto [a, b] = random.Apply(SampleTree(), other, rng);
    // Five and three nodes go in, so eight must come out, however they are divided.
    EXPECT_EQ(op::Size(a) + op::Size(b), op::Size(SampleTree()) + op::Size(other));
  }
}

}  // namespace
