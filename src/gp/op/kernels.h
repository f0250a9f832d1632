// The operators' arithmetic over a run of rows, shared by the evaluations of
// whole matrices, of single rows and of laid-out trees, so that all of them
// give the same value for a row, bit for bit.
#pragma once

#include <cmath>
#include <cstddef>

#include "gp/op/operator.h"

namespace symreg::op {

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
      // Every row is divided (by 1 where the value is zero) and the quotient
      // chosen after, so the loop has no branch and runs several rows per
      // instruction; the values are those of dividing only where allowed.
      for (size_t i = 0; i < n; ++i) {
        const bool zero = a[i] == 0;
        const double quotient = 1.0 / (zero ? 1.0 : a[i]);
        a[i] = zero ? 1.0 : quotient;
      }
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
      // Division by an exact zero gives 1; a NaN divisor is not zero. Branch
      // free as for Inv.
      for (size_t i = 0; i < n; ++i) {
        const bool zero = b[i] == 0;
        const double quotient = a[i] / (zero ? 1.0 : b[i]);
        a[i] = zero ? 1.0 : quotient;
      }
      break;
    case Kind::Max:
      // b wins only when strictly larger, so a NaN on either side keeps a.
      for (size_t i = 0; i < n; ++i) a[i] = b[i] > a[i] ? b[i] : a[i];
      break;
    case Kind::Min:
      for (size_t i = 0; i < n; ++i) a[i] = b[i] < a[i] ? b[i] : a[i];
      break;
    default:
      break;
  }
}

}  // namespace symreg::op
