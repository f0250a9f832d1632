/*
 * Checks that the objective used for polishing constants gives exactly the fitness of a plain
 * evaluation, although it computes constant-free subtrees in advance. A case puts a tree into a
 * program over seeded inputs, then scores the same constant vectors both ways and compares them
 * with exact equality. The number of precomputed subtrees is compared too, so a case meant to use
 * the cache cannot match just because nothing was cached.
 */
#include "gpestimator/polish_objective.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "core/random.h"
#include "gp/op/tree.h"
#include "gpestimator/gp.h"

namespace {

namespace op = symreg::op;
namespace metrics = symreg::metrics;
using symreg::Program;

constexpr double kInf = std::numeric_limits<double>::infinity();

// columns x seeded rows (more than one evaluation block), with exact zeros so
// that divisions by zero and their rule are part of the comparison.
op::Matrix RandomInputs(size_t columns, size_t rows, uint64_t seed) {
  core::Rng rng(seed);
  op::Matrix X(columns);
  for (auto& column : X) {
    // The zeros fall in rows 0, 7, 14 and so on of every column at once, so a quotient such as x0
    // / x3 meets 0 / 0 there, not just a zero divisor.
    for (size_t i = 0; i < rows; ++i) column.push_back(i % 7 == 0 ? 0.0 : rng.Float64() * 6 - 3);
  }
  return X;
}

std::shared_ptr<symreg::GP> Estimator(const op::Matrix& X, metrics::MetricPtr loss, double parsimony) {
  auto gp = std::make_shared<symreg::GP>();
  gp->LossMetric = std::move(loss);
  gp->GPConfig.ParsimonyCoeff = parsimony;
  gp->X = std::make_shared<const op::Matrix>(X);
  std::vector<double> y;
  // Targets of 0 and 1 alone let the same helper serve LogLoss as well as the regression losses.
  for (size_t i = 0; i < X[0].size(); ++i) y.push_back(i % 3 == 0 ? 1.0 : 0.0);
  gp->Y = std::make_shared<const std::vector<double>>(std::move(y));
  return gp;
}

// The fitness polishing scored before subtrees were precomputed.
double PlainFitness(const Program& program, const std::vector<double>& constants) {
  Program candidate(program.GP, op::SetConsts(program.Op, constants));
  const core::Result<double> value = candidate.Evaluate();
  // A failed evaluation becomes infinity, which compares equal to itself. The case whose variable
  // lies beyond the data can therefore be checked with EXPECT_EQ like the others.
  return value.ok() ? *value : kInf;
}

TEST(PolishObjective, MatchesThePlainEvaluationToTheLastBit) {
  const auto c = [] { return op::Const(1.5); };
  const op::OpPtr x0 = op::Var(0), x1 = op::Var(1), x2 = op::Var(2), x3 = op::Var(3);
  // The same node is used in both operands of a case below, whose expected count of 1 holds only
  // if the two uses are taken as one subtree.
  const op::OpPtr shared = op::Sin(op::Div(x0, x3));
  struct Case {
    const char* name;
    op::OpPtr tree;
    size_t columns;
    size_t cached;  // precomputed subtrees
    metrics::MetricPtr loss;
    double parsimony;
  };
  const Case cases[] = {
      {"one constant-free operand", op::Add(op::Mul(x0, x2), op::Mul(c(), x3)), 4, 1,
       std::make_shared<metrics::MSE>(), 0},
      {"a shared subtree is computed once", op::Add(op::Mul(c(), shared), op::Sub(shared, c())), 4, 1,
       std::make_shared<metrics::MSE>(), 0.001},
      {"an If with a constant-free condition", op::If(op::Sub(x0, x2), op::Mul(c(), x3), op::Add(x0, c())), 4, 1,
       std::make_shared<metrics::MSE>(), 0},
      {"several depths", op::Div(op::Add(op::Square(x2), op::Inv(x3)), op::Add(c(), op::Max(x0, op::Min(x2, x3)))),
       4, 2, std::make_shared<metrics::MAE>(), 0.0001},
      {"nothing to precompute", op::Add(op::Mul(c(), x0), c()), 4, 0, std::make_shared<metrics::MSE>(), 0},
      // Three constant-free subtrees: the two largest are precomputed, the
      // third is evaluated with the tree, to the same values.
      {"more subtrees than are precomputed",
       op::Add(op::Mul(c(), op::Sin(op::Mul(x0, x2))),
               op::Add(op::Mul(c(), op::Cos(x2)), op::Mul(c(), op::Add(op::Square(x3), x0)))),
       4, 2, std::make_shared<metrics::MSE>(), 0.001},
      {"one input column, read as x0 and x1", op::Mul(op::Add(x1, op::Abs(x0)), c()), 1, 1,
       std::make_shared<metrics::MSE>(), 0},
      {"a classification loss", op::Mul(c(), op::Sub(x0, op::Cos(x2))), 4, 1, std::make_shared<metrics::LogLoss>(),
       0.01},
      // x4 would read the first precomputed column if anything were precomputed.
      {"a variable beyond the data fails alike", op::Add(op::Mul(x0, x2), op::Mul(c(), op::Var(4))), 4, 0,
       std::make_shared<metrics::MSE>(), 0},
  };
  core::Rng rng(11);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Program program(Estimator(RandomInputs(k.columns, 700, 3), k.loss, k.parsimony), k.tree);
    const symreg::PolishObjective objective(program);
    EXPECT_EQ(objective.CachedSubtrees(), k.cached);
    const size_t count = op::GetConsts(k.tree).size();
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<double> constants;
      // Trial 0 sets all constants to zero, so products with a constant vanish. The generator runs
      // on across the cases, so inserting a case changes the constants of those after it.
      for (size_t i = 0; i < count; ++i) constants.push_back(trial == 0 ? 0.0 : rng.Float64() * 10 - 5);
      const double plain = PlainFitness(program, constants);
      EXPECT_EQ(objective(constants), plain) << "trial " << trial;
      // Two infinities would also compare equal, so cases with a cache must score finitely to
      // prove anything.
      if (k.cached > 0) {
        EXPECT_LT(plain, kInf) << "trial " << trial;
      }
    }
  }
}

}  // namespace
