/*
 * Evaluates a formula tree as a small stack program. The constructor walks the tree once and
 * appends each node after its operands, noting how deep the stack gets, the largest column read
 * and whether an operand is missing. Eval checks the row against those notes once, then runs the
 * steps without further bounds checks.
 */
#include "gp/op/flat_tree.h"

#include <algorithm>
#include <cmath>

#include "gp/op/kernels.h"

namespace symreg::op {

FlatTree::FlatTree(const Operator& tree) { LayOut(tree, 1); }

// depth: the values held once this node's value is pushed.
void FlatTree::LayOut(const Operator& node, size_t depth) {
  // For add(x0, mul(x1, x2)), add and x0 are at depth 1, mul and x1 at 2 and x2 at 3, so stack_
  // ends as 3.
  stack_ = std::max(stack_, depth);
  const unsigned arity = node.Arity();
  for (unsigned i = 0; i < arity; ++i) {
    const OpPtr& operand = node.Operand(i);
    if (!operand) {
      // The steps are then an unfinished program, which is why Eval tests complete_ before running
      // them.
      complete_ = false;
      return;
    }
    LayOut(*operand, depth + i);
  }
  Step step{node.kind(), 0, node.Value()};
  if (arity == 0 && node.kind() != Kind::Const) {
    step.column = ColumnOf(node.Index());
    last_column_ = reads_columns_ ? std::max(last_column_, step.column) : step.column;
    // Tells a tree of constants from one that reads column 0, as last_column_ is 0 for both.
    reads_columns_ = true;
  }
  steps_.push_back(step);
}

std::optional<double> FlatTree::Eval(const std::vector<double>& row) const {
  if (!complete_ || row.empty() || (reads_columns_ && last_column_ >= row.size())) return std::nullopt;
  // Trees are shallow; a deep one takes its stack from the heap.
  constexpr size_t kOnStack = 64;
  double fixed[kOnStack];
  std::vector<double> grown;
  double* values = fixed;
  if (stack_ > kOnStack) {
    grown.resize(stack_);
    values = grown.data();
  }
  // One dispatch per step: the kind tells the number of operands. The last
  // value held is values[held - 1].
  size_t held = 0;
  for (const Step& step : steps_) {
    switch (step.kind) {
      case Kind::Const:
        values[held++] = step.value;
        break;
      case Kind::Var:
        values[held++] = row[step.column];
        break;
      case Kind::Abs:
        values[held - 1] = std::fabs(values[held - 1]);
        break;
      case Kind::Cos:
        values[held - 1] = std::cos(values[held - 1]);
        break;
      case Kind::Sin:
        values[held - 1] = std::sin(values[held - 1]);
        break;
      case Kind::Neg:
        values[held - 1] = -values[held - 1];
        break;
      case Kind::Inv:
        values[held - 1] = Inverse(values[held - 1]);
        break;
      case Kind::Square:
        values[held - 1] = values[held - 1] * values[held - 1];
        break;
      case Kind::Add:
        // The right operand was pushed last, so after the decrement it is values[held], and the
        // left one at values[held - 1] takes the result.
        --held;
        values[held - 1] += values[held];
        break;
      case Kind::Sub:
        --held;
        values[held - 1] -= values[held];
        break;
      case Kind::Mul:
        --held;
        values[held - 1] *= values[held];
        break;
      case Kind::Div:
        --held;
        values[held - 1] = Divide(values[held - 1], values[held]);
        break;
      case Kind::Max:
        --held;
        values[held - 1] = Larger(values[held - 1], values[held]);
        break;
      case Kind::Min:
        --held;
        values[held - 1] = Smaller(values[held - 1], values[held]);
        break;
      case Kind::If:  // Lower, where Condition > 0 Upper
        // From held = 3 this leaves 1, with the condition in values[0], lower in values[1] and
        // upper in values[2]. Both sides are already computed; a NaN condition picks lower.
        held -= 2;
        values[held - 1] = values[held - 1] > 0 ? values[held + 1] : values[held];
        break;
    }
  }
  return values[0];
}

}  // namespace symreg::op
