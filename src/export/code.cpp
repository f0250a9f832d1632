/*
 * Builds a prediction as a growing list of steps, in which a step's number is its index and the
 * composites are sequences of the basic builders. Operands must be numbers this same Code returned
 * earlier; nothing checks that.
 */
#include "export/code.h"

namespace modelexport {

size_t Code::Push(Step step) {
  steps_.push_back(step);
  result_set_ = false;
  return steps_.size() - 1;
}

size_t Code::Const(double value) { return Push({.op = Op::kConst, .value = value}); }
size_t Code::Input(size_t index) { return Push({.op = Op::kInput, .input = index}); }
size_t Code::Unary(Op op, size_t a) { return Push({.op = op, .a = a}); }
size_t Code::Binary(Op op, size_t a, size_t b) { return Push({.op = op, .a = a, .b = b}); }
size_t Code::Select(size_t condition, size_t then_value, size_t else_value) {
  return Push({.op = Op::kSelect, .a = condition, .b = then_value, .c = else_value});
}

// When e^-a overflows to infinity the quotient is 0; a = 0 gives 1 / (1 + 1) = 0.5.
size_t Code::Sigmoid(size_t a) {
  const size_t one = Const(1);
  return Div(one, Add(Const(1), Unary(Op::kExp, Unary(Op::kNeg, a))));
}

// Adds a half with the value's own sign, then truncates: -0.0625 scales to -62.5, becomes -63 and
// gives -0.063.
size_t Code::ToFixed3(size_t a) {
  const size_t scaled = Mul(a, Const(1000));
  const size_t half = Binary(Op::kCopySign, Const(0.5), scaled);
  return Div(Unary(Op::kTrunc, Add(scaled, half)), Const(1000));
}

size_t Code::RoundToThousandths(size_t a) { return Div(Unary(Op::kRound, Mul(a, Const(1000))), Const(1000)); }

size_t Code::FiniteOrZero(size_t a) { return Select(Unary(Op::kIsFinite, a), a, Const(0)); }

// Inputs 3 and 4 have length 5 and give 0.6 and 0.8. All zeros divide 0 by 0, and each NaN becomes
// 0.
std::vector<size_t> Code::UnitLength(const std::vector<size_t>& inputs) {
  size_t squares = Const(0);
  for (size_t v : inputs) squares = Add(squares, Mul(v, v));
  const size_t length = Unary(Op::kSqrt, squares);
  std::vector<size_t> scaled;
  for (size_t v : inputs) scaled.push_back(FiniteOrZero(Div(v, length)));
  return scaled;
}

}  // namespace modelexport
