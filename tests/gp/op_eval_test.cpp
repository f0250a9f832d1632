/*
 * Checks evaluation of formula trees over a matrix stored as columns, X[column][row]. Hand-written
 * cases fix the rules of each operator, and random trees compare the block-wise Eval with a plain
 * recursive evaluator written here. The one-row form, EvalRow, is in turn compared with Eval, for
 * its values and its error messages. Further tests cover the caller's data and buffers, refused
 * input, and several threads evaluating trees that share nodes. ExpectSameValues does the strict
 * comparisons, with NaN and signed zeros treated apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "gp/op/operator.h"
#include "gp/op/serial.h"
#include "test_trees.h"

namespace symreg::op {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal values, NaN equal to NaN, and zeros of the same sign.
void ExpectSameValues(const std::vector<double>& expected, const std::vector<double>& actual,
                      const std::string& label) {
  // This ASSERT leaves only the helper, before the loop could read past the shorter list. The
  // calling test carries on, so loops over random trees ask HasFailure themselves.
  ASSERT_EQ(expected.size(), actual.size()) << label;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << label << " row " << i << ": " << actual[i];
    } else {
      EXPECT_EQ(expected[i], actual[i]) << label << " row " << i;
      EXPECT_EQ(std::signbit(expected[i]), std::signbit(actual[i])) << label << " sign of row " << i;
    }
  }
}

// X is a list of columns, and expected holds one value for each row.
struct EvalCase {
  std::string label;
  OpPtr tree;
  Matrix X;
  std::vector<double> expected;
};

TEST(OperatorEval, SpecialCasesPerKind) {
  const double halfPi = std::acos(0.0);
  // Division and inverse give 1 for a divisor of exactly zero, -0.0 included; a NaN divisor is
  // divided by as usual. Max and min replace the left value only if the right one compares
  // strictly larger or smaller, so a NaN on the right is ignored and one on the left stays. The if
  // takes its last operand where the condition is positive, even at 1e-300, and its middle one for
  // zero, negative and NaN conditions: the five rows pick 20, 11, 12, 13 and 24.
  const std::vector<EvalCase> cases = {
      {"const fills every row", Const(2.5), {{7, 8, 9}}, {2.5, 2.5, 2.5}},
      {"var 0 reads column 0", Var(0), {{1, 2}, {3, 4}, {5, 6}}, {1, 2}},
      {"var 1 reads column 0", Var(1), {{1, 2}, {3, 4}, {5, 6}}, {1, 2}},
      {"var 2 reads column 2", Var(2), {{1, 2}, {3, 4}, {5, 6}}, {5, 6}},
      {"add", Add(Var(0), Var(2)), {{1, -2}, {0, 0}, {0.5, 4}}, {1.5, 2}},
      {"sub", Sub(Var(0), Var(2)), {{1, -2}, {0, 0}, {0.5, 4}}, {0.5, -6}},
      {"mul", Mul(Var(0), Const(3)), {{1, -2}}, {3, -6}},
      {"div divides", Div(Var(0), Var(2)), {{6, -1}, {0, 0}, {3, 4}}, {2, -0.25}},
      {"div by exact zero gives 1", Div(Var(0), Var(2)), {{6, 5}, {0, 0}, {0, -0.0}}, {1, 1}},
      {"div 0 by 0 gives 1", Div(Const(0), Const(0)), {{1}}, {1}},
      {"div by NaN divides", Div(Var(0), Var(2)), {{6}, {0}, {kNaN}}, {kNaN}},
      {"inv", Inv(Var(0)), {{4, -0.5, 0, -0.0}}, {0.25, -2, 1, 1}},
      {"max takes the larger", Max(Var(0), Var(2)), {{1, 5}, {0, 0}, {3, 2}}, {3, 5}},
      {"max keeps a NaN left", Max(Var(0), Var(2)), {{kNaN}, {0}, {3}}, {kNaN}},
      {"max ignores a NaN right", Max(Var(0), Var(2)), {{1}, {0}, {kNaN}}, {1}},
      {"min takes the smaller", Min(Var(0), Var(2)), {{1, 5}, {0, 0}, {3, 2}}, {1, 2}},
      {"min ignores a NaN right", Min(Var(0), Var(2)), {{1}, {0}, {kNaN}}, {1}},
      {"abs clears the sign bit", Abs(Var(0)), {{-3, 2, -0.0}}, {3, 2, 0.0}},
      {"neg flips the sign bit", Neg(Var(0)), {{-3, 2, 0.0}}, {3, -2, -0.0}},
      {"square", Square(Var(0)), {{-3, 0.5}}, {9, 0.25}},
      {"sin", Sin(Var(0)), {{0, halfPi}}, {0, 1}},
      {"cos", Cos(Var(0)), {{0}}, {1}},
      {"if takes upper only where the condition is positive",
       If(Var(0), Var(2), Var(3)),
       {{1, 0, -1, kNaN, 1e-300}, {}, {10, 11, 12, 13, 14}, {20, 21, 22, 23, 24}},
       {20, 11, 12, 13, 24}},
  };
  // Each case is copied because the loop pads its column 1. Eval refuses columns of unequal
  // length, so the short {} in the table could not be passed on as it is.
  for (EvalCase c : cases) {
    // Column 1 is unused by these trees; give it the right length.
    if (c.X.size() > 1 && c.X[1].size() != c.X[0].size()) c.X[1].assign(c.X[0].size(), 0);
    auto result = c.tree->Eval(c.X);
    ASSERT_TRUE(result.ok()) << c.label << ": " << result.message();
    ExpectSameValues(c.expected, *result, c.label);
  }
}

TEST(OperatorEval, LeavesTheCallersColumnsAndReturnsAFreshList) {
  const Matrix X = {{1, 2, 3}, {4, 5, 6}};
  const Matrix copy = X;
  // These trees read a column directly, on its own or as one or more operands, which is where a
  // result could end up sharing memory with the input.
  for (const OpPtr& tree : {Var(0), Neg(Var(0)), Add(Var(0), Var(0)), If(Var(0), Var(0), Const(1))}) {
    auto first = tree->Eval(X);
    ASSERT_TRUE(first.ok());
    // Overwriting the first result would show up in X or in the second result if either shared its
    // storage.
    for (double& value : *first) value = 99;
    auto second = tree->Eval(X);
    ASSERT_TRUE(second.ok());
    EXPECT_NE((*second)[0], 99) << tree->String();
    EXPECT_EQ(copy, X) << tree->String();
  }
}

TEST(OperatorEval, EvalIntoResizesTheCallersBuffer) {
  const Matrix X = {{1, 2, 3}};
  // The buffer starts too long and filled with 7, so both a missing resize and a leftover value
  // would show.
  std::vector<double> out(10, 7);
  ASSERT_TRUE(Add(Var(0), Const(1))->EvalInto(X, out).ok());
  EXPECT_EQ((std::vector<double>{2, 3, 4}), out);
}

TEST(OperatorEval, RejectsWhatItCannotEvaluate) {
  struct Case {
    std::string label;
    OpPtr tree;
    Matrix X;
    std::string error;
  };
  auto bareAdd = ParseFunc("add");
  ASSERT_TRUE(bareAdd.ok());
  // A constant is refused without columns as well, since there is then no row count to fill.
  // SetOperand in the last case returns a new node, so bareAdd still lacks operand 0 in the case
  // before it.
  const std::vector<Case> cases = {
      {"no columns", Const(1), {}, "Cannot evaluate a formula on data without columns"},
      {"var 1 without columns", Var(1), {}, "Cannot evaluate a formula on data without columns"},
      {"ragged columns", Var(0), {{1, 2}, {3}}, "Column 1 has 1 rows but column 0 has 2"},
      {"var beyond the columns",
       Add(Const(1), Var(3)),
       {{1}, {2}, {3}},
       "Variable x3 reads column 3 but the data has 3 columns"},
      {"missing operand", Neg(*bareAdd), {{1}}, "Function 'add' lacks operand 0"},
      {"missing second operand", (*bareAdd)->SetOperand(0, Var(0)), {{1}}, "Function 'add' lacks operand 1"},
  };
  for (const Case& c : cases) {
    auto result = c.tree->Eval(c.X);
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(c.error, result.message()) << c.label;
  }
}

TEST(OperatorEval, EmptyColumnsGiveAnEmptyResult) {
  // Columns without rows are valid input, unlike a matrix without columns, which is an error.
  auto result = Add(Var(0), Const(1))->Eval(Matrix{{}, {}});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->empty());
}

// Row-at-a-time evaluation written straight from the operator table, to check
// the blocked kernels (scratch buffers, block edges, direct column reads).
double EvalRow(const OpPtr& op, const Matrix& X, size_t row) {
  // Three slots are enough because if, with three operands, has the highest arity. A leaf has none
  // and leaves them unused.
  double v[3] = {0, 0, 0};
  // All operands are computed first, both branches of an if included. That is harmless, since
  // evaluating a branch has no effect beyond its value.
  for (unsigned i = 0; i < op->Arity(); ++i) v[i] = EvalRow(op->Operand(i), X, row);
  switch (op->kind()) {
    case Kind::Const:
      return op->Value();
    case Kind::Var:
      // Variables 0 and 1 both read column 0; from 2 on the index is the column.
      return X[op->Index() == 1 ? 0 : op->Index()][row];
    case Kind::Abs:
      return std::fabs(v[0]);
    case Kind::Cos:
      return std::cos(v[0]);
    case Kind::Sin:
      return std::sin(v[0]);
    case Kind::Neg:
      return -v[0];
    case Kind::Inv:
      // The comparison also holds for -0.0, so neither zero is divided by.
      return v[0] == 0 ? 1 : 1 / v[0];
    case Kind::Square:
      return v[0] * v[0];
    case Kind::Add:
      return v[0] + v[1];
    case Kind::Sub:
      return v[0] - v[1];
    case Kind::Mul:
      return v[0] * v[1];
    case Kind::Div:
      return v[1] == 0 ? 1 : v[0] / v[1];
    case Kind::Max:
      // With a NaN on either side the comparison is false and v[0] is kept, so operand order
      // matters here and in Min.
      return v[1] > v[0] ? v[1] : v[0];
    case Kind::Min:
      return v[1] < v[0] ? v[1] : v[0];
    case Kind::If:
      return v[0] > 0 ? v[2] : v[1];
  }
  // Reached only by a kind that the switch does not list.
  return kNaN;
}

TEST(OperatorEval, BlockedEvaluationMatchesRowByRowOnRandomTrees) {
  core::Rng rng(42);
  // 1300 rows cross several evaluation blocks and end in a partial one.
  const Matrix X = testing::RandomMatrix(rng, 4, 1300, -2, 2);
  for (int t = 0; t < 200; ++t) {
    const OpPtr tree = testing::RandomTree(rng, 6, 4);
    auto result = tree->Eval(X);
    ASSERT_TRUE(result.ok()) << result.message();
    std::vector<double> expected(X[0].size());
    for (size_t row = 0; row < expected.size(); ++row) expected[row] = EvalRow(tree, X, row);
    ExpectSameValues(expected, *result, tree->String());
    // One failing tree can report up to 1300 rows, so the loop stops at the first.
    if (HasFailure()) return;
  }
}

// One row on its own gives the value of its row in the matrix, special
// values included, and fails as the matrix would.
TEST(OperatorEval, OneRowGivesTheValueOfItsRowInTheMatrix) {
  core::Rng rng(43);
  Matrix X = testing::RandomMatrix(rng, 4, 40, -2, 2);
  const double special[] = {0.0, -0.0, kNaN, std::numeric_limits<double>::infinity(), 1e300, -1e-300};
  // The six values go to rows 0 to 5, in columns 0, 1, 2, 3, 0 and 1. Each of these rows thus
  // mixes one special value with random ones.
  for (size_t k = 0; k < std::size(special); ++k) X[k % 4][k] = special[k];
  for (int t = 0; t < 200; ++t) {
    const OpPtr tree = testing::RandomTree(rng, 6, 4);
    auto whole = tree->Eval(X);
    ASSERT_TRUE(whole.ok()) << whole.message();
    std::vector<double> alone;
    for (size_t r = 0; r < X[0].size(); ++r) {
      // A row lists one value per column, in column order, so the variable numbering is the same
      // as for the matrix.
      auto value = tree->EvalRow({X[0][r], X[1][r], X[2][r], X[3][r]});
      ASSERT_TRUE(value.ok()) << value.message();
      alone.push_back(*value);
    }
    ExpectSameValues(*whole, alone, tree->String());
    if (HasFailure()) return;
  }
  auto bareAdd = ParseFunc("add");
  ASSERT_TRUE(bareAdd.ok());
  const std::vector<std::pair<OpPtr, std::vector<double>>> refused = {
      {Const(1), {}},
      {Add(Const(1), Var(3)), {1, 2, 3}},
      {Neg(*bareAdd), {1}},
      {If(Var(0), Var(1), (*bareAdd)->SetOperand(0, Var(0))), {1, 2}},
  };
  for (const auto& [tree, row] : refused) {
    Matrix columns;
    // Each value becomes a column of one row, which makes the matrix hold just this row. An empty
    // row becomes a matrix without columns, so both calls see the same input and must word the
    // error alike.
    for (double value : row) columns.push_back({value});
    auto expected = tree->Eval(columns);
    auto actual = tree->EvalRow(row);
    ASSERT_FALSE(expected.ok()) << tree->String();
    ASSERT_FALSE(actual.ok()) << tree->String();
    EXPECT_EQ(actual.message(), expected.message()) << tree->String();
  }
}

TEST(OperatorEval, SharedTreesEvaluateConcurrently) {
  core::Rng rng(7);
  const Matrix X = testing::RandomMatrix(rng, 3, 2000, -1, 1);
  const OpPtr shared = testing::RandomTree(rng, 5, 3);
  // Several trees sharing one subtree, as the search's offspring do.
  const std::vector<OpPtr> trees = {shared, Add(shared, Var(0)), Mul(Const(2), shared),
                                    If(shared, shared, Var(2))};
  std::vector<std::vector<double>> expected;
  // The reference values are computed before any thread starts, so they come from undisturbed
  // evaluation and are only read afterwards.
  for (const OpPtr& tree : trees) expected.push_back(*tree->Eval(X));

  std::vector<std::thread> threads;
  // Each thread writes only its own slot and the vector is never resized, so the counts need no
  // lock.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run; the rest
    // is shared by reference and outlives them thanks to the joins below.
    threads.emplace_back([&, t] {
      for (int repeat = 0; repeat < 20; ++repeat) {
        // With eight threads and four trees, two threads start on each tree, and every thread then
        // moves on to the next. Over 20 rounds a thread evaluates each tree five times.
        const size_t k = static_cast<size_t>(t + repeat) % trees.size();
        auto result = trees[k]->Eval(X);
        for (size_t i = 0; i < X[0].size(); ++i) {
          const double a = (*result)[i], b = expected[k][i];
          // NaN is accepted where NaN was expected, as a plain comparison would count it as a
          // mismatch.
          if (!(a == b || (std::isnan(a) && std::isnan(b)))) ++mismatches[static_cast<size_t>(t)];
        }
      }
    });
  }
  // The counts may be read only after all threads have ended.
  for (auto& thread : threads) thread.join();
  for (int count : mismatches) EXPECT_EQ(0, count);
}

}  // namespace
}  // namespace symreg::op
