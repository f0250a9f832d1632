// Algebraic simplification. Each function simplifies its operands first, then
// tries its kind's rules in their fixed order; the first rule that matches
// decides. A node whose operands came back unchanged and that no rule rewrote
// is returned itself, so unchanged subtrees stay shared.
#include <cmath>

#include "gp/op/operator.h"

namespace symreg::op {
namespace {

bool IsKind(const OpPtr& op, Kind kind) { return op && op->kind() == kind; }
bool IsConst(const OpPtr& op) { return IsKind(op, Kind::Const); }
bool IsConst(const OpPtr& op, double k) { return IsConst(op) && op->Value() == k; }
bool SameVar(const OpPtr& a, const OpPtr& b) {
  return IsKind(a, Kind::Var) && IsKind(b, Kind::Var) && a->Index() == b->Index();
}
OpPtr Simplified(const OpPtr& op) { return op ? op->Simplify() : op; }

}  // namespace

OpPtr Operator::Simplify() const {
  if (arity_ == 0) return Self();

  // This node rebuilt over the simplified operands (itself when none changed).
  std::array<OpPtr, 3> ops;
  bool changed = false;
  for (unsigned i = 0; i < arity_; ++i) {
    ops[i] = Simplified(operands_[i]);
    changed = changed || ops[i] != operands_[i];
  }
  auto same = [&]() { return changed ? MakeNode(kind_, value_, index_, ops) : Self(); };

  const OpPtr& s = ops[0];  // one-operand functions
  const OpPtr& l = ops[0];  // two-operand functions
  const OpPtr& r = ops[1];

  switch (kind_) {
    case Kind::Abs:
      if (IsConst(s)) return op::Const(std::fabs(s->Value()));
      if (IsKind(s, Kind::Abs)) return s;
      if (IsKind(s, Kind::Neg)) return op::Abs(s->Operand(0));
      return same();

    case Kind::Neg:
      if (IsConst(s)) return op::Const(-s->Value());
      if (IsKind(s, Kind::Neg)) return s->Operand(0);
      return same();

    case Kind::Inv:
      if (IsKind(s, Kind::Inv)) return s->Operand(0);
      if (IsConst(s)) return op::Const(s->Value() == 0 ? 1.0 : 1.0 / s->Value());
      return same();

    case Kind::Sin:
      if (IsConst(s)) return op::Const(std::sin(s->Value()));
      return same();

    case Kind::Cos:
      if (IsConst(s)) return op::Const(std::cos(s->Value()));
      return same();

    case Kind::Square:
      if (IsConst(s)) return op::Const(s->Value() * s->Value());
      if (IsKind(s, Kind::Neg)) return op::Square(s->Operand(0))->Simplify();
      return same();

    case Kind::Add:
      if (IsConst(l, 0)) return r;
      if (IsConst(l) && IsConst(r)) return op::Const(l->Value() + r->Value());
      if (IsConst(r, 0)) return l;
      return same();

    case Kind::Sub:
      if (SameVar(l, r)) return op::Const(0);
      if (IsConst(l, 0)) return op::Neg(r)->Simplify();
      if (IsConst(l) && IsConst(r)) return op::Const(l->Value() - r->Value());
      if (IsConst(r, 0)) return l;
      return same();

    case Kind::Mul:
      if (IsConst(l)) {
        if (l->Value() == -1) return op::Neg(r)->Simplify();
        if (l->Value() == 0) return op::Const(0);
        if (l->Value() == 1) return r;
        if (IsConst(r)) return op::Const(l->Value() * r->Value());
      } else if (IsConst(r)) {
        if (r->Value() == -1) return op::Neg(l)->Simplify();
        if (r->Value() == 0) return op::Const(0);
        if (r->Value() == 1) return l;
      }
      return same();

    case Kind::Div:
      if (SameVar(l, r)) return op::Const(1);
      if (IsConst(r)) {
        if (r->Value() == -1) return op::Neg(l)->Simplify();
        if (r->Value() == 0) return op::Const(1);
        if (r->Value() == 1) return l;
        if (IsConst(l)) return op::Const(l->Value() / r->Value());
      }
      if (IsConst(l)) {
        if (l->Value() == -1) return op::Inv(op::Neg(r))->Simplify();
        if (l->Value() == 0) return op::Const(0);
        if (l->Value() == 1) return op::Inv(r)->Simplify();
      }
      return same();

    case Kind::Max:
      // Same choice as evaluation: the right value only when strictly larger.
      if (IsConst(l) && IsConst(r)) return r->Value() > l->Value() ? r : l;
      return same();

    case Kind::Min:
      if (IsConst(l) && IsConst(r)) return r->Value() < l->Value() ? r : l;
      return same();

    case Kind::If:
      // ops[0] is the condition, ops[1] the lower and ops[2] the upper branch.
      if (IsConst(ops[0])) return ops[0]->Value() < 0 ? ops[1] : ops[2];
      return same();

    case Kind::Const:
    case Kind::Var:
      break;
  }
  return Self();
}

}  // namespace symreg::op
