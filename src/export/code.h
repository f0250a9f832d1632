// A model's prediction as straight-line arithmetic: a list of steps, each
// computing one double from the inputs, constants and earlier steps, in the
// order and with the operations the service itself computes it, so that code
// written from the steps in another language gives the same doubles.
#pragma once

#include <cstddef>
#include <vector>

namespace modelexport {

enum class Op {
  kConst,     // value
  kInput,     // x[input]
  kAdd,       // a + b
  kSub,       // a - b
  kMul,       // a * b
  kDiv,       // a / b as IEEE arithmetic divides (b == 0 gives an infinity or NaN)
  kNeg,       // -a
  kAbs,       // |a|
  kSin,       // sin a (NaN for an infinite a)
  kCos,       // cos a
  kExp,       // e^a (an infinity when it overflows)
  kTanh,      // tanh a
  kSqrt,      // square root of a
  kTrunc,     // a without its fraction
  kRound,     // a to the nearest whole number, halves away from zero
  kCopySign,  // |a| with the sign of b
  kLess,      // 1 when a < b, else 0
  kLessEq,    // 1 when a <= b, else 0
  kEqual,     // 1 when a == b, else 0
  kAnd,       // 1 when a and b are both non-zero, else 0
  kOr,        // 1 when a or b is non-zero, else 0
  kIsFinite,  // 1 when a is finite, else 0
  kSelect,    // b when a is non-zero, else c
};

struct Step {
  Op op = Op::kConst;
  double value = 0;
  size_t input = 0;
  size_t a = 0, b = 0, c = 0;  // earlier steps
};

// Steps are numbered in order; each builder appends one and answers its number
// (a new step clears a result that was set).
class Code {
 public:
  size_t Const(double value);
  size_t Input(size_t index);
  size_t Unary(Op op, size_t a);
  size_t Binary(Op op, size_t a, size_t b);
  size_t Select(size_t condition, size_t then_value, size_t else_value);

  size_t Add(size_t a, size_t b) { return Binary(Op::kAdd, a, b); }
  size_t Sub(size_t a, size_t b) { return Binary(Op::kSub, a, b); }
  size_t Mul(size_t a, size_t b) { return Binary(Op::kMul, a, b); }
  size_t Div(size_t a, size_t b) { return Binary(Op::kDiv, a, b); }
  size_t Less(size_t a, size_t b) { return Binary(Op::kLess, a, b); }

  // The composites the service's arithmetic uses.
  size_t Sigmoid(size_t a);             // 1 / (1 + e^-a)
  size_t ToFixed3(size_t a);            // as algoutils::ToFixed(a, 3)
  size_t RoundToThousandths(size_t a);  // round(a * 1000) / 1000
  size_t FiniteOrZero(size_t a);        // a, or 0 when not finite
  // Each input divided by the inputs' length (a non-finite quotient gives 0),
  // as rows are scaled to unit length.
  std::vector<size_t> UnitLength(const std::vector<size_t>& inputs);

  const std::vector<Step>& steps() const { return steps_; }
  // The step whose value the function returns: the last one, unless one was set.
  size_t result() const { return result_set_ ? result_ : (steps_.empty() ? 0 : steps_.size() - 1); }
  void SetResult(size_t step) {
    result_ = step;
    result_set_ = true;
  }

 private:
  size_t Push(Step step);
  std::vector<Step> steps_;
  size_t result_ = 0;
  bool result_set_ = false;
};

}  // namespace modelexport
