#include "gp/op/flat_tree.h"

#include <algorithm>

#include "gp/op/kernels.h"

namespace symreg::op {

FlatTree::FlatTree(const Operator& tree) { LayOut(tree, 1); }

// depth: the values held once this node's value is pushed.
void FlatTree::LayOut(const Operator& node, size_t depth) {
  stack_ = std::max(stack_, depth);
  const unsigned arity = node.Arity();
  for (unsigned i = 0; i < arity; ++i) {
    const OpPtr& operand = node.Operand(i);
    if (!operand) {
      complete_ = false;
      return;
    }
    LayOut(*operand, depth + i);
  }
  Step step{node.kind(), static_cast<uint8_t>(arity), 0, node.Value()};
  if (arity == 0 && node.kind() != Kind::Const) {
    step.column = ColumnOf(node.Index());
    last_column_ = reads_columns_ ? std::max(last_column_, step.column) : step.column;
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
  size_t held = 0;
  for (const Step& step : steps_) {
    switch (step.arity) {
      case 0:
        values[held++] = step.kind == Kind::Const ? step.value : row[step.column];
        break;
      case 1:
        EvalUnary(step.kind, &values[held - 1], 1);
        break;
      case 2:
        --held;
        EvalBinary(step.kind, &values[held - 1], &values[held], 1);
        break;
      default: {  // If: Lower, where Condition > 0 Upper
        held -= 2;
        double& condition = values[held - 1];
        condition = condition > 0 ? values[held + 1] : values[held];
      }
    }
  }
  return values[0];
}

}  // namespace symreg::op
