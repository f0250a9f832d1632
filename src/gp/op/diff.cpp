// Symbolic differentiation by the usual rules, built from the same operator
// kinds so that a derivative evaluates like any other tree. Piecewise kinds
// (Abs, Max, Min, If) differentiate to an If that picks the derivative of the
// piece in use, with the same tie rules as evaluation.
//
// Terms are combined by the small folding builders below rather than by
// Simplify: they drop zero and unit terms only, which never changes a value for
// finite inputs, so the derivative agrees with the tree as evaluated.
#include "gp/op/operator.h"

namespace symreg::op {
namespace {

bool IsConst(const OpPtr& op, double k) { return op && op->kind() == Kind::Const && op->Value() == k; }
bool BothConst(const OpPtr& a, const OpPtr& b) {
  return a && b && a->kind() == Kind::Const && b->kind() == Kind::Const;
}

OpPtr Negate(const OpPtr& a) {
  if (a && a->kind() == Kind::Const) return Const(-a->Value());
  if (a && a->kind() == Kind::Neg) return a->Operand(0);
  return Neg(a);
}

// The builders fold only when both terms are present, so a missing operand
// stays inside the derivative instead of emptying it.
OpPtr Plus(const OpPtr& a, const OpPtr& b) {
  if (!a || !b) return Add(a, b);
  if (IsConst(a, 0)) return b;
  if (IsConst(b, 0)) return a;
  if (BothConst(a, b)) return Const(a->Value() + b->Value());
  return Add(a, b);
}

OpPtr Minus(const OpPtr& a, const OpPtr& b) {
  if (!a || !b) return Sub(a, b);
  if (IsConst(b, 0)) return a;
  if (IsConst(a, 0)) return Negate(b);
  if (BothConst(a, b)) return Const(a->Value() - b->Value());
  return Sub(a, b);
}

OpPtr Times(const OpPtr& a, const OpPtr& b) {
  if (!a || !b) return Mul(a, b);
  if (IsConst(a, 0) || IsConst(b, 0)) return Const(0);
  if (IsConst(a, 1)) return b;
  if (IsConst(b, 1)) return a;
  if (BothConst(a, b)) return Const(a->Value() * b->Value());
  return Mul(a, b);
}

// a / b written as a·Inv(b): where b is exactly 0 the division is constant
// (it gives 1) and so has slope 0; the numerators below are then 0 as well
// wherever b stays 0 around the point, and the product keeps that 0, where a
// Div would give 1.
OpPtr Over(const OpPtr& a, const OpPtr& b) { return Times(a, Inv(b)); }

OpPtr Choose(const OpPtr& condition, const OpPtr& lower, const OpPtr& upper) {
  if (BothConst(lower, upper) && lower->Value() == upper->Value()) return lower;
  return If(condition, lower, upper);
}

OpPtr D(const OpPtr& op, unsigned column) {
  // A missing operand stays missing in the derivative; evaluation reports it.
  if (!op) return op;
  const OpPtr& a = op->Operand(0);
  const OpPtr& b = op->Operand(1);
  switch (op->kind()) {
    case Kind::Const:
      return Const(0);
    case Kind::Var:
      return Const(ColumnOf(op->Index()) == column ? 1 : 0);
    case Kind::Add:
      return Plus(D(a, column), D(b, column));
    case Kind::Sub:
      return Minus(D(a, column), D(b, column));
    case Kind::Mul:
      return Plus(Times(D(a, column), b), Times(a, D(b, column)));
    case Kind::Div:
      // (a'b - ab') / b²
      return Over(Minus(Times(D(a, column), b), Times(a, D(b, column))), Square(b));
    case Kind::Max:
      // Evaluation takes b where b > a, that is where b - a > 0.
      return Choose(Sub(b, a), D(a, column), D(b, column));
    case Kind::Min:
      return Choose(Sub(a, b), D(a, column), D(b, column));
    case Kind::Abs: {
      const OpPtr da = D(a, column);
      return Choose(a, Negate(da), da);
    }
    case Kind::Neg:
      return Negate(D(a, column));
    case Kind::Inv:
      // -a' / a²
      return Negate(Over(D(a, column), Square(a)));
    case Kind::Square:
      return Times(Times(Const(2), a), D(a, column));
    case Kind::Sin:
      return Times(Cos(a), D(a, column));
    case Kind::Cos:
      return Negate(Times(Sin(a), D(a, column)));
    case Kind::If:
      // The step itself has no derivative; each side keeps its own.
      return Choose(a, D(b, column), D(op->Operand(2), column));
  }
  return Const(0);
}

}  // namespace

OpPtr Operator::Diff(unsigned column) const { return D(Self(), column); }

}  // namespace symreg::op
