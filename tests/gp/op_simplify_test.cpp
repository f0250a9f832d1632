/*
 * Pins down how formula trees are simplified: which rewrites apply, which forms stay as they are,
 * and which nodes are reused. The main test is a table of trees with the prefix text expected
 * after Simplify, so a case is added as one line. The other tests compare node pointers to show
 * that unchanged parts are shared, and check that trees with empty operand slots pass through
 * unharmed.
 */
#include <gtest/gtest.h>

#include "gp/op/operator.h"
#include "test_trees.h"

namespace symreg::op {
namespace {

using testing::Prefix;

struct SimplifyCase {
  OpPtr tree;
  std::string expected;  // prefix form of the simplified tree
};

TEST(OperatorSimplify, RulesInTheirOrder) {
  // The leaves are shared by many cases, which works because simplifying a tree leaves its nodes
  // unchanged.
  const OpPtr x0 = Var(0), x1 = Var(1), x2 = Var(2), x3 = Var(3), x4 = Var(4);
  // Some results are conventions and not algebra: inv(0) and any division by the constant 0 give
  // 1. Rewrites can feed each other: -1 times neg(x0) becomes neg(neg(x0)) and then x0. Equal
  // operands cancel for a variable, but sub of two equal sums stays. In the nested cases the
  // operands go first: add(2, 3) gives 5, sub(4, 1) gives 3, and only then can mul fold to 15.
  // Likewise sub(x2, x2) gives 0, which is not below 0, so the If picks x1.
  const std::vector<SimplifyCase> cases = {
      // leaves
      {Const(3), "3"},
      {x2, "x2"},
      // Abs
      {Abs(Const(-2)), "2"},
      {Abs(Abs(x0)), "abs(x0)"},
      {Abs(Neg(x0)), "abs(x0)"},
      {Abs(x0), "abs(x0)"},
      // Neg
      {Neg(Const(3)), "-3"},
      {Neg(Neg(x4)), "x4"},
      {Neg(x0), "neg(x0)"},
      // Inv
      {Inv(Inv(x0)), "x0"},
      {Inv(Const(4)), "0.25"},
      {Inv(Const(0)), "1"},
      {Inv(x0), "inv(x0)"},
      // Sin, Cos
      {Sin(Const(0)), "0"},
      {Cos(Const(0)), "1"},
      {Sin(x0), "sin(x0)"},
      {Cos(Neg(Neg(x0))), "cos(x0)"},
      // Square
      {Square(Const(-3)), "9"},
      {Square(Neg(x0)), "square(x0)"},
      {Square(Neg(Neg(Neg(x0)))), "square(x0)"},
      {Square(x0), "square(x0)"},
      // Add
      {Add(Const(0), x0), "x0"},
      {Add(Const(2), Const(3)), "5"},
      {Add(x0, Const(0)), "x0"},
      {Add(x0, x1), "add(x0, x1)"},
      // Sub
      {Sub(x2, x2), "0"},
      {Sub(x1, x2), "sub(x1, x2)"},
      {Sub(Const(0), x0), "neg(x0)"},
      {Sub(Const(0), Neg(x0)), "x0"},
      {Sub(Const(5), Const(3)), "2"},
      {Sub(x0, Const(0)), "x0"},
      {Sub(Add(x0, x1), Add(x0, x1)), "sub(add(x0, x1), add(x0, x1))"},
      // Mul: left constant rules first
      {Mul(Const(-1), x0), "neg(x0)"},
      {Mul(Const(-1), Neg(x0)), "x0"},
      {Mul(Const(0), x0), "0"},
      {Mul(Const(0), Const(-1)), "0"},
      {Mul(Const(1), x0), "x0"},
      {Mul(Const(2), Const(3)), "6"},
      {Mul(Const(2), x0), "mul(2, x0)"},
      {Mul(x0, Const(-1)), "neg(x0)"},
      {Mul(x0, Const(0)), "0"},
      {Mul(x0, Const(1)), "x0"},
      {Mul(x0, x1), "mul(x0, x1)"},
      // Div: same variable, then right constant, then left constant
      {Div(x3, x3), "1"},
      {Div(x0, Const(-1)), "neg(x0)"},
      {Div(x0, Const(0)), "1"},
      {Div(Const(0), Const(0)), "1"},
      {Div(x0, Const(1)), "x0"},
      {Div(Const(6), Const(4)), "1.5"},
      {Div(Const(-1), x0), "inv(neg(x0))"},
      {Div(Const(0), x0), "0"},
      {Div(Const(1), Div(x0, x1)), "inv(div(x0, x1))"},
      {Div(Const(1), Inv(x0)), "x0"},
      {Div(Const(2), x0), "div(2, x0)"},
      {Div(x0, Const(2)), "div(x0, 2)"},
      // Max, Min
      {Max(Const(2), Const(5)), "5"},
      {Min(Const(2), Const(5)), "2"},
      {Max(x0, Const(1)), "max(x0, 1)"},
      {Min(x0, x1), "min(x0, x1)"},
      // If: a constant condition below 0 picks the lower branch, otherwise the upper
      {If(Const(-1), x0, x1), "x0"},
      {If(Const(0), x0, x1), "x1"},
      {If(Const(2), x0, x1), "x1"},
      {If(Sub(x2, x2), x0, x1), "x1"},
      {If(x2, x0, x1), "if(x2, x0, x1)"},
      // operands are simplified first, at every depth
      {Add(Mul(Const(1), x0), Sub(x1, Const(0))), "add(x0, x1)"},
      {Mul(Add(Const(2), Const(3)), Sub(Const(4), Const(1))), "15"},
      {If(Mul(Const(0), x0), Neg(Neg(x1)), x2), "x2"},
  };
  for (const SimplifyCase& c : cases) {
    // Comparing prefix text checks shape and operand order together, and the message names the
    // input because the table entries have no labels.
    EXPECT_EQ(c.expected, Prefix(c.tree->Simplify())) << "simplifying " << Prefix(c.tree);
  }
}

TEST(OperatorSimplify, SharesWhatItDoesNotChange) {
  const OpPtr kept = Add(Mul(Var(0), Var(1)), Sin(Var(2)));
  // Compares pointers, not shapes: when no rule applies, the very same node must come back.
  EXPECT_EQ(kept, kept->Simplify());

  // Only the left operand can be simplified, so the root has to be rebuilt while the right operand
  // is carried over.
  const OpPtr tree = Sub(Mul(Const(1), Var(0)), kept);
  const OpPtr simplified = tree->Simplify();
  EXPECT_EQ("sub(x0, add(mul(x0, x1), sin(x2)))", Prefix(simplified));
  EXPECT_EQ(kept, simplified->Operand(1));
  // The original is untouched.
  EXPECT_EQ("sub(mul(1, x0), add(mul(x0, x1), sin(x2)))", Prefix(tree));
}

TEST(OperatorSimplify, KeepsMissingOperandsMissing) {
  // A node made without operands has empty slots, which the rules must neither read as constants
  // nor fill in.
  const OpPtr bare = MakeFunction(Kind::Add);
  EXPECT_EQ("add(<nil>, <nil>)", Prefix(bare->Simplify()));
  // The half-filled add sits below a neg, so the missing operand is met during the descent and not
  // just at the root.
  EXPECT_EQ("neg(add(<nil>, x0))", Prefix(Neg(bare->SetOperand(1, Var(0)))->Simplify()));
}

}  // namespace
}  // namespace symreg::op
