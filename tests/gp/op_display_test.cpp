/*
 * Pins the text that formula trees print, the names and arities of the functions, and how a tree
 * is edited. String builds on the operands' texts and brackets some of them, by the rule that
 * parenthesize shows on its own. SetOperand returns a tree instead of changing the one it is
 * called on, so its result must be used.
 */
#include <gtest/gtest.h>

#include "gp/op/operator.h"

namespace symreg::op {
namespace {

struct DisplayCase {
  OpPtr tree;
  std::string text;
};

TEST(OperatorDisplay, Texts) {
  const OpPtr x0 = Var(0), x1 = Var(1), x2 = Var(2);
  // Sums and differences print their operands bare, while products, quotients, negation and
  // squares bracket an operand that itself has two or more. Constants use plain decimals without
  // an exponent, at 1e21 as well as at 0.00001. The bytes \xC2\xB2 are the superscript two in
  // UTF-8.
  const std::vector<DisplayCase> cases = {
      {Const(0.00001), "0.00001"},
      {Const(-3), "-3"},
      {Const(2.5), "2.5"},
      {Const(0.1), "0.1"},
      {Const(1e21), "1000000000000000000000"},
      {Const(-0.0), "-0"},
      {Var(12), "x12"},
      {Add(x0, Const(1)), "x0+1"},
      {Sub(x0, Add(x1, x2)), "x0-x1+x2"},
      {Add(Const(1), Const(-2)), "1+-2"},
      {Mul(Add(x0, Const(1)), x1), "(x0+1)*x1"},
      {Mul(Neg(x0), Inv(x1)), "-x0*1/x1"},
      {Div(x0, Mul(x1, x2)), "x0/(x1*x2)"},
      {Max(x0, Add(x1, Const(1))), "max(x0, x1+1)"},
      {Min(x0, x1), "min(x0, x1)"},
      {Abs(x0), "|x0|"},
      {Abs(Sub(x0, x1)), "|(x0-x1)|"},
      {Neg(x0), "-x0"},
      {Neg(Add(x0, x1)), "-(x0+x1)"},
      {Inv(x0), "1/x0"},
      {Inv(Mul(x0, x1)), "1/(x0*x1)"},
      {Square(Add(x0, x1)), "(x0+x1)\xC2\xB2"},
      {Square(x0), "x0\xC2\xB2"},
      {Sin(Add(x0, Const(1))), "sin(x0+1)"},
      {Cos(x0), "cos(x0)"},
      {If(x0, Add(x1, Const(1)), Neg(x2)), "if(x0 < 0 then (x1+1) else -x2)"},
      {Mul(If(x0, x1, x2), x0), "(if(x0 < 0 then x1 else x2))*x0"},
  };
  for (const DisplayCase& c : cases) EXPECT_EQ(c.text, c.tree->String());
}

TEST(OperatorDisplay, NamesAndArities) {
  struct NameCase {
    Kind kind;
    std::string name;
    unsigned arity;
  };
  const std::vector<NameCase> cases = {
      {Kind::Abs, "abs", 1}, {Kind::Cos, "cos", 1},       {Kind::Sin, "sin", 1}, {Kind::Neg, "neg", 1},
      {Kind::Inv, "inv", 1}, {Kind::Square, "square", 1}, {Kind::Add, "add", 2}, {Kind::Sub, "sub", 2},
      {Kind::Mul, "mul", 2}, {Kind::Div, "div", 2},       {Kind::Max, "max", 2}, {Kind::Min, "min", 2},
      {Kind::If, "if", 3},
  };
  for (const NameCase& c : cases) {
    const OpPtr function = MakeFunction(c.kind);
    EXPECT_EQ(c.name, function->Name());
    EXPECT_EQ(c.arity, function->Arity()) << c.name;
    // The index one past the last operand must give null.
    EXPECT_FALSE(function->Operand(c.arity)) << c.name;
  }
  EXPECT_EQ("x3", Var(3)->Name());
  EXPECT_EQ(0u, Var(3)->Arity());
  EXPECT_EQ("0.00001", Const(0.00001)->Name());
}

TEST(OperatorDisplay, ParenthesizeWrapsTwoOperandsOrMore) {
  EXPECT_EQ("x0", parenthesize(Var(0)));
  EXPECT_EQ("-x0", parenthesize(Neg(Var(0))));
  EXPECT_EQ("(x0+x1)", parenthesize(Add(Var(0), Var(1))));
  EXPECT_EQ("(if(x0 < 0 then x1 else x0))", parenthesize(If(Var(0), Var(1), Var(0))));
}

TEST(OperatorDisplay, SetOperandMakesANewNodeAndLeavesTheOldOne) {
  const OpPtr tree = Add(Var(0), Var(1));
  const OpPtr changed = tree->SetOperand(1, Const(2));
  EXPECT_EQ("x0+2", changed->String());
  EXPECT_EQ("x0+x1", tree->String());
  // The untouched operand is the same node in both trees, not a copy, which is sound only while
  // nodes are never changed in place.
  EXPECT_EQ(tree->Operand(0), changed->Operand(0));
  // An add has operands 0 and 1, so index 2 changes nothing and the very same node comes back. A
  // leaf has no operand to set and keeps its text.
  EXPECT_EQ(tree, tree->SetOperand(2, Const(2)));
  const OpPtr leaf = Const(1);
  EXPECT_EQ("1", leaf->SetOperand(0, Var(0))->String());
}

}  // namespace
}  // namespace symreg::op
