#include "gp/op/flat_tree.h"

#include <algorithm>
#include <cmath>

#include "gp/op/kernels.h"

namespace symreg::op {

FlatTree::FlatTree(const Operator& tree) { LayOut(tree, 1); }

namespace {

double Sum(double a, double b) { return a + b; }
double Difference(double a, double b) { return a - b; }
double Product(double a, double b) { return a * b; }

}  // namespace

FlatTree::Step FlatTree::LeafStep(const Operator& leaf, Code function) {
  // Each Var form sits as far after its Const form as Var after Const.
  constexpr int kVarOffset = static_cast<int>(Code::AddVar) - static_cast<int>(Code::AddConst);
  static_assert(static_cast<int>(Code::MinVar) - static_cast<int>(Code::MinConst) == kVarOffset);
  Step step{function, 0, leaf.Value()};
  if (leaf.kind() != Kind::Const) {
    step.code = static_cast<Code>(static_cast<int>(function) + (function == Code::Const ? 1 : kVarOffset));
    step.column = ColumnOf(leaf.Index());
    last_column_ = reads_columns_ ? std::max(last_column_, step.column) : step.column;
    reads_columns_ = true;
  }
  return step;
}

// depth: the values held once this node's value is pushed.
void FlatTree::LayOut(const Operator& node, size_t depth) {
  stack_ = std::max(stack_, depth);
  const unsigned arity = node.Arity();
  if (arity == 0) {
    steps_.push_back(LeafStep(node, Code::Const));
    return;
  }
  for (unsigned i = 0; i < arity; ++i) {
    if (!node.Operand(i)) {
      complete_ = false;
      return;
    }
  }
  // The functions of two operands come first among the Const forms, in the
  // order of their kinds.
  const bool twoOperands = node.kind() >= Kind::Add && node.kind() <= Kind::Min;
  if (twoOperands && node.Operand(1)->Arity() == 0) {
    LayOut(*node.Operand(0), depth);
    const int offset = static_cast<int>(node.kind()) - static_cast<int>(Kind::Add);
    steps_.push_back(LeafStep(*node.Operand(1), static_cast<Code>(static_cast<int>(Code::AddConst) + offset)));
    return;
  }
  for (unsigned i = 0; i < arity; ++i) LayOut(*node.Operand(i), depth + i);
  // The plain codes are the kinds.
  static_assert(static_cast<int>(Code::Add) == static_cast<int>(Kind::Add) &&
                static_cast<int>(Code::If) == static_cast<int>(Kind::If));
  steps_.push_back(Step{static_cast<Code>(node.kind()), 0, 0});
}

std::optional<double> FlatTree::Eval(const std::vector<double>& row) const {
  if (!complete_ || row.empty() || (reads_columns_ && last_column_ >= row.size())) return std::nullopt;
  // Trees are shallow; a deep one takes its stack from the heap.
  constexpr size_t kOnStack = 64;
  double fixed[kOnStack];
  fixed[0] = 0;  // the first step always writes it; the compiler cannot tell
  std::vector<double> grown;
  double* values = fixed;
  if (stack_ > kOnStack) {
    grown.resize(stack_);
    values = grown.data();
  }
  // One dispatch per step: the code tells the number of operands held. The
  // last value held is values[held - 1].
  size_t held = 0;
  for (const Step& step : steps_) {
// A function of two operands, in its three forms: the second operand held,
// a Const, or a Var.
#define TARN_BINARY(name, apply)             \
  case Code::name:                           \
    --held;                                  \
    values[held - 1] = apply(values[held - 1], values[held]); \
    break;                                   \
  case Code::name##Const:                    \
    values[held - 1] = apply(values[held - 1], step.value); \
    break;                                   \
  case Code::name##Var:                      \
    values[held - 1] = apply(values[held - 1], row[step.column]); \
    break;
    switch (step.code) {
      case Code::Const:
        values[held++] = step.value;
        break;
      case Code::Var:
        values[held++] = row[step.column];
        break;
      case Code::Abs:
        values[held - 1] = std::fabs(values[held - 1]);
        break;
      case Code::Cos:
        values[held - 1] = std::cos(values[held - 1]);
        break;
      case Code::Sin:
        values[held - 1] = std::sin(values[held - 1]);
        break;
      case Code::Neg:
        values[held - 1] = -values[held - 1];
        break;
      case Code::Inv:
        values[held - 1] = Inverse(values[held - 1]);
        break;
      case Code::Square:
        values[held - 1] = values[held - 1] * values[held - 1];
        break;
      TARN_BINARY(Add, Sum)
      TARN_BINARY(Sub, Difference)
      TARN_BINARY(Mul, Product)
      TARN_BINARY(Div, Divide)
      TARN_BINARY(Max, Larger)
      TARN_BINARY(Min, Smaller)
      case Code::If:  // Lower, where Condition > 0 Upper
        held -= 2;
        values[held - 1] = values[held - 1] > 0 ? values[held + 1] : values[held];
        break;
    }
#undef TARN_BINARY
  }
  return values[0];
}

}  // namespace symreg::op
