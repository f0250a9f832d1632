// The operators' arithmetic over a run of rows, shared by the evaluations of
// whole matrices, of single rows and of laid-out trees, so that all of them
// give the same value for a row, bit for bit.
#pragma once

#include <cmath>
#include <cstddef>

#include "gp/op/operator.h"

namespace symreg::op {

// The operators whose value takes care, one value at a time; the loops below
// and the laid-out trees (flat_tree.h) both use them.

// 1 / a, and 1 where a is zero. Divided by 1 where a is zero and the quotient
// chosen after, so that a loop over these has no branch and runs several
// values per instruction.
inline double Inverse(double a) {
  const bool zero = a == 0;
  const double quotient = 1.0 / (zero ? 1.0 : a);
  return zero ? 1.0 : quotient;
}
// a / b, and 1 where b is an exact zero (a NaN divisor is not zero).
inline double Divide(double a, double b) {
  const bool zero = b == 0;
  const double quotient = a / (zero ? 1.0 : b);
  return zero ? 1.0 : quotient;
}
// b only when strictly larger (smaller), so a NaN on either side keeps a.
inline double Larger(double a, double b) { return b > a ? b : a; }
inline double Smaller(double a, double b) { return b < a ? b : a; }

// a[i] = (op) a[i] for a function of one operand.
inline void EvalUnary(Kind kind, double* a, size_t n) {
  switch (kind) {
    case Kind::Abs:
      for (size_t i = 0; i < n; ++i) a[i] = std::fabs(a[i]);
      break;
    case Kind::Neg:
      for (size_t i = 0; i < n; ++i) a[i] = -a[i];
      break;
    case Kind::Inv:
      for (size_t i = 0; i < n; ++i) a[i] = Inverse(a[i]);
      break;
    case Kind::Square:
      for (size_t i = 0; i < n; ++i) a[i] = a[i] * a[i];
      break;
    case Kind::Sin:
      for (size_t i = 0; i < n; ++i) a[i] = std::sin(a[i]);
      break;
    case Kind::Cos:
      for (size_t i = 0; i < n; ++i) a[i] = std::cos(a[i]);
      break;
    default:
      break;
  }
}

// a[i] = a[i] (op) b[i]; a and b never overlap.
inline void EvalBinary(Kind kind, double* __restrict a, const double* __restrict b, size_t n) {
  switch (kind) {
    case Kind::Add:
      for (size_t i = 0; i < n; ++i) a[i] += b[i];
      break;
    case Kind::Sub:
      for (size_t i = 0; i < n; ++i) a[i] -= b[i];
      break;
    case Kind::Mul:
      for (size_t i = 0; i < n; ++i) a[i] *= b[i];
      break;
    case Kind::Div:
      for (size_t i = 0; i < n; ++i) a[i] = Divide(a[i], b[i]);
      break;
    case Kind::Max:
      for (size_t i = 0; i < n; ++i) a[i] = Larger(a[i], b[i]);
      break;
    case Kind::Min:
      for (size_t i = 0; i < n; ++i) a[i] = Smaller(a[i], b[i]);
      break;
    default:
      break;
  }
}

}  // namespace symreg::op
