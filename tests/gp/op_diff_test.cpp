/*
 * Checks symbolic derivatives of formula trees in two ways. Small formulas are compared with the
 * exact simplified tree, written in prefix form. Random trees are differentiated, evaluated, and
 * compared row by row with slopes measured by moving one column up and down. Diff takes a column
 * rather than a variable number, which matters because x0 and x1 both read column 0. Trees with
 * missing operands must give derivatives that fail to evaluate.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gp/op/operator.h"
#include "gp/op/tree.h"
#include "test_trees.h"

namespace symreg::op {
namespace {

using testing::Prefix;

TEST(OperatorDiff, SmallFormulas) {
  struct Case {
    OpPtr tree;
    unsigned column;
    std::string derivative;
  };
  // The first branch of if applies where the condition is not positive, the second where it is. So
  // abs gives if(x0, -1, 1), with slope -1 at zero, and max gives 1 for x2 only where x2 - x0 > 0.
  // The condition of an if adds nothing to the slope: if(x0, x2, x2) has derivative 0 for column
  // 0. Terms with a zero factor vanish, which reduces the quotient rule for x0/x2 to a single
  // product.
  const std::vector<Case> cases = {
      {Const(3), 0, "0"},
      {Var(0), 0, "1"},
      {Var(2), 0, "0"},
      {Var(1), 0, "1"},  // x1 reads column 0
      {Var(1), 1, "0"},
      {Add(Var(0), Const(3)), 0, "1"},
      {Sub(Const(3), Var(0)), 0, "-1"},
      {Mul(Var(0), Var(0)), 0, "add(x0, x0)"},
      {Mul(Const(3), Var(2)), 2, "3"},
      {Square(Var(2)), 2, "mul(2, x2)"},
      {Sin(Var(0)), 0, "cos(x0)"},
      {Cos(Var(0)), 0, "neg(sin(x0))"},
      {Neg(Var(0)), 0, "-1"},
      {Inv(Var(0)), 0, "neg(inv(square(x0)))"},
      {Div(Var(0), Var(2)), 0, "mul(x2, inv(square(x2)))"},
      {Div(Var(0), Var(2)), 2, "mul(neg(x0), inv(square(x2)))"},
      {Abs(Var(0)), 0, "if(x0, -1, 1)"},
      {Max(Var(0), Var(2)), 2, "if(sub(x2, x0), 0, 1)"},
      {Min(Var(0), Var(2)), 2, "if(sub(x0, x2), 0, 1)"},
      {If(Var(2), Var(0), Const(4)), 0, "if(x2, 1, 0)"},
      {If(Var(0), Var(2), Var(2)), 0, "0"},
      {Sin(Add(Var(3), Var(4))), 0, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.derivative, Prefix(c.tree->Diff(c.column)))
        << "d/dcolumn" << c.column << " " << Prefix(c.tree);
  }
}

// X is taken by value, so the shift changes a copy and the caller's matrix can serve both
// directions and both step sizes.
Matrix Shifted(Matrix X, unsigned column, const std::vector<double>& steps, double factor) {
  for (size_t i = 0; i < X[column].size(); ++i) X[column][i] += factor * steps[i];
  return X;
}

std::vector<double> CentralDifference(const OpPtr& tree, const Matrix& X, unsigned column,
                                      const std::vector<double>& steps) {
  const std::vector<double> up = *tree->Eval(Shifted(X, column, steps, 1));
  const std::vector<double> down = *tree->Eval(Shifted(X, column, steps, -1));
  std::vector<double> slope(up.size());
  // Dividing by twice the step fits the distance between the two points. Errors of even order
  // cancel, so on smooth rows the result hardly depends on the step size.
  for (size_t i = 0; i < up.size(); ++i) slope[i] = (up[i] - down[i]) / (2 * steps[i]);
  return slope;
}

TEST(OperatorDiff, AgreesWithFiniteDifferencesOnRandomTrees) {
  core::Rng rng(2024);
  const unsigned columns = 3;
  const size_t rows = 40;
  size_t checked = 0, total = 0;
  for (int t = 0; t < 400; ++t) {
    const OpPtr tree = testing::RandomTree(rng, 4, columns);
    const unsigned column = static_cast<unsigned>(rng.Intn(static_cast<int>(columns)));
    const Matrix X = testing::RandomMatrix(rng, columns, rows, -2, 2);
    auto derivative = tree->Diff(column)->Eval(X);
    ASSERT_TRUE(derivative.ok()) << derivative.message();

    std::vector<double> coarseSteps(rows), fineSteps(rows);
    for (size_t i = 0; i < rows; ++i) {
      // The step grows with the value so that it does not drown in rounding: at x = 2 it is 2e-5,
      // and the fine step is 5e-6. Below 1 in size it stays at 1e-5, so it is never zero.
      coarseSteps[i] = 1e-5 * std::max(1.0, std::fabs(X[column][i]));
      fineSteps[i] = coarseSteps[i] / 4;
    }
    const std::vector<double> coarse = CentralDifference(tree, X, column, coarseSteps);
    const std::vector<double> fine = CentralDifference(tree, X, column, fineSteps);
    for (size_t i = 0; i < rows; ++i) {
      ++total;
      // Only rows where the tree is smooth around the point: both step sizes
      // agree (a step, kink or pole in reach makes them differ).
      const double scale = std::max(1.0, std::fabs(fine[i]));
      if (!std::isfinite(coarse[i]) || !std::isfinite(fine[i]) || std::fabs(fine[i]) > 1e4 ||
          std::fabs(coarse[i] - fine[i]) > 1e-4 * scale) {
        continue;
      }
      ++checked;
      // The bound is ten times wider than the agreement asked of the two slopes, which leaves room
      // for the error that remains in the measured slope.
      EXPECT_NEAR(fine[i], (*derivative)[i], 1e-3 * scale)
          << "d/dcolumn" << column << " of " << tree->String() << " at row " << i << " = "
          << tree->Diff(column)->String();
    }
    if (HasFailure()) return;
  }
  // The comparison must have covered most rows to mean anything.
  EXPECT_GT(checked, total * 3 / 4);
}

TEST(OperatorDiff, MissingOperandsStayVisible) {
  // A derivative of an incomplete tree is incomplete too, never empty.
  for (const OpPtr& tree : {MakeFunction(Kind::Mul)->SetOperand(0, Var(0)), MakeFunction(Kind::Add),
                            Mul(MakeFunction(Kind::Neg), Const(1)), Add(Const(0), MakeFunction(Kind::Sin))}) {
    const OpPtr derivative = tree->Diff(0);
    ASSERT_TRUE(derivative) << Prefix(tree);
    EXPECT_FALSE(derivative->Eval(Matrix{{1.0}}).ok()) << Prefix(tree);
  }
}

}  // namespace
}  // namespace symreg::op
