/*
 * Holds FlatTree, the laid-out form of a formula tree, to the results of the tree's own EvalRow.
 * Random trees, leaf operands with delicate values and very deep trees must give the same number,
 * down to the sign of zero. Where EvalRow returns an error, Eval must return an empty optional.
 */
#include "gp/op/flat_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gp/op/serial.h"
#include "test_trees.h"

namespace symreg::op {
namespace {

// A laid-out tree gives EvalRow's value bit for bit, and nothing where
// EvalRow fails.
TEST(FlatTree, GivesTheRowsValueOrLeavesTheFailureToTheTree) {
  core::Rng rng(44);
  const Matrix X = testing::RandomMatrix(rng, 4, 12, -2, 2);
  const double special[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  for (int t = 0; t < 300; ++t) {
    const OpPtr tree = testing::RandomTree(rng, 7, 4);
    const FlatTree flat(*tree);
    // After the 12 random rows come four made of special values. The index (r + c) % 4 rotates
    // them: row 12 reads 0, -0, NaN, infinity and row 13 starts at -0, so each column meets each
    // value once.
    for (size_t r = 0; r < X[0].size() + 4; ++r) {
      std::vector<double> row(4);
      for (size_t c = 0; c < 4; ++c) row[c] = r < X[0].size() ? X[c][r] : special[(r + c) % 4];
      const core::Result<double> expected = tree->EvalRow(row);
      ASSERT_TRUE(expected.ok()) << expected.message();
      const std::optional<double> actual = flat.Eval(row);
      ASSERT_TRUE(actual.has_value()) << tree->String();
      // NaN is unequal even to itself and needs its own branch. In the other branch 0.0 == -0.0
      // holds, so only signbit tells the two zeros apart.
      if (std::isnan(*expected)) {
        EXPECT_TRUE(std::isnan(*actual)) << tree->String();
      } else {
        EXPECT_EQ(*actual, *expected) << tree->String();
        EXPECT_EQ(std::signbit(*actual), std::signbit(*expected)) << tree->String();
      }
    }
    // Stops at the first tree that fails, instead of repeating similar messages for the remaining
    // ones.
    if (HasFailure()) return;
  }

  // A function's leaf operand is read by its step: every function of two
  // operands with a Const or Var second operand, at the values that need care.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double leaf : {0.0, -0.0, nan, 3.0}) {
    for (double held : {0.0, -0.0, nan, -2.0}) {
      for (const OpPtr& second : {Const(leaf), Var(2)}) {
        for (const OpPtr& tree : {Add(Var(0), second), Sub(Var(0), second), Mul(Var(0), second),
                                  Div(Var(0), second), Max(Var(0), second), Min(Var(0), second),
                                  Div(Neg(Var(0)), second), Sub(second, Var(0))}) {
          // Var(0) reads held and Var(2) reads leaf, so the Const and Var forms of second supply
          // the same value. No variable here reads the 7.
          const std::vector<double> row = {held, 7, leaf};
          const double expected = *tree->EvalRow(row);
          const std::optional<double> actual = FlatTree(*tree).Eval(row);
          ASSERT_TRUE(actual.has_value()) << tree->String();
          if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(*actual)) << tree->String();
          } else {
            EXPECT_EQ(*actual, expected) << tree->String() << " at " << held << ", " << leaf;
            EXPECT_EQ(std::signbit(*actual), std::signbit(expected)) << tree->String();
          }
        }
      }
    }
  }

  // Deeper than the values it holds on the stack, through either operand.
  OpPtr deep = Var(0);
  // Nests through the second operand. At 2.5 the levels give -2.5, 3.5, -1.5, 4.5 and so on up to
  // 52.5, all exact in binary.
  for (int level = 0; level < 100; ++level) deep = Sub(Const(level), deep);
  EXPECT_EQ(FlatTree(*deep).Eval({2.5}), *deep->EvalRow({2.5}));
  OpPtr deepFirst = Var(0);
  // Nests through the first operand of Div and Sub and the second of Mul.
  for (int level = 0; level < 100; ++level)
    deepFirst = level % 2 == 0 ? Div(deepFirst, Const(level)) : Sub(Mul(Var(0), deepFirst), Var(0));
  EXPECT_EQ(FlatTree(*deepFirst).Eval({2.5}), *deepFirst->EvalRow({2.5}));

  auto bareAdd = ParseFunc("add");
  ASSERT_TRUE(bareAdd.ok());
  // Refused are an empty row even for a constant, a variable past the last column, and functions
  // that lack operands, also deep inside an If.
  const std::vector<std::pair<OpPtr, std::vector<double>>> refused = {
      {Const(1), {}},
      {Add(Const(1), Var(3)), {1, 2, 3}},
      {Var(1), {}},
      {Neg(*bareAdd), {1}},
      {If(Var(0), Var(1), (*bareAdd)->SetOperand(0, Var(0))), {1, 2}},
  };
  for (const auto& [tree, row] : refused) {
    EXPECT_FALSE(tree->EvalRow(row).ok()) << tree->String();
    EXPECT_FALSE(FlatTree(*tree).Eval(row).has_value()) << tree->String();
  }
  // Var 1 reads column 0, so one value is enough.
  EXPECT_EQ(FlatTree(*Add(Var(1), Const(2))).Eval({3}), 5.0);
}

}  // namespace
}  // namespace symreg::op
