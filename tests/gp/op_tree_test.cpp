/*
 * Checks the functions that walk, count, sample and edit formula trees. They all rest on one
 * numbering: a node's position is its place in pre-order, starting with 0 at the root, so a
 * position found by a walk or a sample can be handed to Select or ReplaceAt. Most tests use the
 * same six-node tree. Edits return a new tree, and several tests look at the old one afterwards to
 * see that it has not changed.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "gp/op/tree.h"
#include "test_trees.h"

namespace symreg::op {
namespace {

using testing::Prefix;

// add(mul(x0, 2), neg(x1)): positions 0..5 in pre-order.
OpPtr SampleTree() { return Add(Mul(Var(0), Const(2)), Neg(Var(1))); }

TEST(TreeWalk, VisitsInPreOrderWithDepthAndPosition) {
  std::vector<std::tuple<std::string, unsigned, unsigned>> visits;
  walk(SampleTree(), [&](const OpPtr& node, unsigned depth, unsigned position) {
    visits.emplace_back(node->Name(), depth, position);
    // Returning false asks for the walk to go on; true would end it.
    return false;
  });
  // Depth falls back from 2 to 1 at neg while the position keeps rising, so the two numbers cannot
  // be confused with each other.
  const std::vector<std::tuple<std::string, unsigned, unsigned>> expected = {
      {"add", 0, 0}, {"mul", 1, 1}, {"x0", 2, 2}, {"2", 2, 3}, {"neg", 1, 4}, {"x1", 2, 5}};
  EXPECT_EQ(expected, visits);
}

TEST(TreeWalk, StopsAsSoonAsTheVisitorSaysSo) {
  std::vector<unsigned> positions;
  walk(SampleTree(), [&](const OpPtr&, unsigned, unsigned position) {
    positions.push_back(position);
    // The node at which the visitor answers true is itself still visited, so 2 is recorded and 3
    // to 5 are not.
    return position == 2;
  });
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2}), positions);
}

TEST(TreeWalk, CountSizeAndSelect) {
  const OpPtr tree = SampleTree();
  EXPECT_EQ(3u, Count(tree, [](const OpPtr& node) { return node->IsLeaf(); }));
  EXPECT_EQ(1u, Count(tree, [](const OpPtr& node) { return node->kind() == Kind::Const; }));
  EXPECT_EQ(6u, Size(tree));
  EXPECT_EQ("2", Prefix(Select(tree, 3)));
  EXPECT_EQ("neg(x1)", Prefix(Select(tree, 4)));
  EXPECT_EQ(tree, Select(tree, 0));
  // Positions run from 0 to 5, so 6 is the first one past the end and gives a null tree, not an
  // error. A null tree likewise has size 0 and nothing to select.
  EXPECT_FALSE(Select(tree, 6));
  EXPECT_EQ(0u, Size(nullptr));
  EXPECT_FALSE(Select(nullptr, 0));
}

TEST(TreeSample, EqualWeightsPickEveryPositionAlike) {
  const OpPtr tree = SampleTree();
  // With the seed fixed the counts are the same on each run. The tolerance of 400 is about six
  // standard deviations.
  core::Rng rng(3);
  const int draws = 30000;
  std::vector<int> counts(6, 0);
  for (int i = 0; i < draws; ++i) {
    auto [node, position] = Sample(
        tree, [](const OpPtr&, unsigned, core::Rng&) { return 1.0; }, rng);
    ASSERT_LT(position, 6u);
    // The node and the position returned by a draw must belong together, since callers may use
    // either to address the node.
    ASSERT_EQ(Select(tree, position), node);
    ++counts[position];
  }
  // Expected 5000 each; the standard deviation of a count is about 65.
  for (int count : counts) EXPECT_NEAR(5000, count, 400);
}

TEST(TreeSample, FunctionsNineTimesAsLikelyAsLeaves) {
  const OpPtr tree = SampleTree();  // three functions, three leaves
  core::Rng rng(11);
  // With 20000 draws the share has a standard deviation of about 0.002, so the tolerance of 0.01
  // leaves nearly five of them.
  const int draws = 20000;
  int functions = 0;
  for (int i = 0; i < draws; ++i) {
    auto picked = Sample(
        tree, [](const OpPtr& node, unsigned, core::Rng&) { return node->IsLeaf() ? 0.1 : 0.9; }, rng);
    if (!picked.first->IsLeaf()) ++functions;
  }
  // 2.7 of a total weight of 3.0 lies on functions.
  EXPECT_NEAR(0.9, static_cast<double>(functions) / draws, 0.01);
}

TEST(TreeSample, WeightOnOneNodeAlwaysPicksIt) {
  const OpPtr tree = SampleTree();
  core::Rng rng(5);
  // The other five nodes have weight 0 and must never be drawn, including those that come before
  // x1 in the walk.
  for (int i = 0; i < 200; ++i) {
    auto picked = Sample(
        tree,
        [](const OpPtr& node, unsigned depth, core::Rng&) {
          return node->kind() == Kind::Var && depth == 2 && node->Index() == 1 ? 1.0 : 0.0;
        },
        rng);
    EXPECT_EQ(5u, picked.second);
  }
}

TEST(TreeReplace, ReplacesEveryMatchOrOnlyTheFirst) {
  const OpPtr tree = SampleTree();
  auto isVar = [](const OpPtr& node) { return node->kind() == Kind::Var; };
  auto seven = [](const OpPtr&) { return Const(7); };
  // The flag at the end limits the replacement to the first match in pre-order: with true, x0 at
  // position 2 changes and x1 at position 5 stays.
  EXPECT_EQ("add(mul(7, 2), neg(7))", Prefix(Replace(tree, isVar, seven, false)));
  EXPECT_EQ("add(mul(7, 2), neg(x1))", Prefix(Replace(tree, isVar, seven, true)));
  EXPECT_EQ("add(mul(x0, 2), neg(x1))", Prefix(tree));
}

TEST(TreeReplace, DoesNotVisitInsideAReplacedNode) {
  std::vector<std::string> asked;
  const OpPtr result = Replace(
      SampleTree(),
      [&](const OpPtr& node) {
        // Recording each question shows where the walk goes: x0 and 2 below the mul are missing
        // from the list. The replacement contains that same mul again, so a walk that descended
        // into it would match over and over.
        asked.push_back(node->Name());
        return node->kind() == Kind::Mul;
      },
      [](const OpPtr& node) { return Neg(node); }, false);
  EXPECT_EQ("add(neg(mul(x0, 2)), neg(x1))", Prefix(result));
  EXPECT_EQ((std::vector<std::string>{"add", "mul", "neg", "x1"}), asked);
}

TEST(TreeReplace, ReplaceAtPositions) {
  const OpPtr tree = SampleTree();
  // Replacing at the root leaves nothing of the old tree, so the new node alone is the result.
  EXPECT_EQ("x9", Prefix(ReplaceAt(tree, 0, Var(9))));
  EXPECT_EQ("add(mul(x0, x9), neg(x1))", Prefix(ReplaceAt(tree, 3, Var(9))));
  EXPECT_EQ("add(mul(x0, 2), x9)", Prefix(ReplaceAt(tree, 4, Var(9))));
  // A position past the end changes nothing and returns the same tree, compared here by pointer.
  EXPECT_EQ(tree, ReplaceAt(tree, 6, Var(9)));

  // The untouched operand is shared with the old tree.
  const OpPtr changed = ReplaceAt(tree, 5, Var(9));
  EXPECT_EQ("add(mul(x0, 2), neg(x9))", Prefix(changed));
  // Only the nodes from the root down to the replaced one need rebuilding; the mul branch must be
  // the identical node in both trees.
  EXPECT_EQ(tree->Operand(0), changed->Operand(0));
}

TEST(TreeConsts, GetAndSetInPreOrder) {
  const OpPtr tree = Add(Mul(Const(2), Var(0)), Sub(Const(3), Neg(Const(-1))));
  // The order is that of the walk: 2 at position 2, 3 at position 5 and -1 at position 7.
  EXPECT_EQ((std::vector<double>{2, 3, -1}), GetConsts(tree));
  EXPECT_TRUE(GetConsts(Var(0)).empty());

  // SetConsts assigns in the order in which GetConsts lists, so a changed list can be written back
  // index by index.
  const OpPtr all = SetConsts(tree, {5, 6, 7});
  EXPECT_EQ("add(mul(5, x0), sub(6, neg(7)))", Prefix(all));
  EXPECT_EQ((std::vector<double>{5, 6, 7}), GetConsts(all));

  // A short list sets the first constants and keeps the rest.
  EXPECT_EQ("add(mul(5, x0), sub(3, neg(-1)))", Prefix(SetConsts(tree, {5})));
  EXPECT_EQ("add(mul(2, x0), sub(3, neg(-1)))", Prefix(tree));
}

}  // namespace
}  // namespace symreg::op
