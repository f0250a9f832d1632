/*
 * Builds the nodes of formula trees and turns them into text. The factories go through MakeNode,
 * which allocates the node and returns a pointer to a const one, so SetOperand makes a new node
 * that shares the untouched operands. The arity is set from the kind at construction and decides
 * which operand slots are kept. String recurses over the operands and leaves the text of constants
 * and variables to Name.
 */
#include "gp/op/operator.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace symreg::op {

// With no default in the switch, a compiler can warn about a kind it lacks. Such a kind would get
// arity 0, and the constructor would then drop its operands.
unsigned ArityOf(Kind kind) {
  switch (kind) {
    case Kind::Const:
    case Kind::Var:
      return 0;
    case Kind::Abs:
    case Kind::Cos:
    case Kind::Sin:
    case Kind::Neg:
    case Kind::Inv:
    case Kind::Square:
      return 1;
    case Kind::Add:
    case Kind::Sub:
    case Kind::Mul:
    case Kind::Div:
    case Kind::Max:
    case Kind::Min:
      return 2;
    case Kind::If:
      return 3;
  }
  return 0;
}

Operator::Operator(Key, Kind kind, double value, unsigned index, std::array<OpPtr, 3> operands)
    : kind_(kind), arity_(ArityOf(kind)), value_(value), index_(index), operands_(std::move(operands)) {
  // Slots beyond the arity stay empty so that Operand(i >= arity) is empty.
  for (unsigned i = arity_; i < operands_.size(); ++i) operands_[i].reset();
}

OpPtr MakeNode(Kind kind, double value, unsigned index, std::array<OpPtr, 3> operands) {
  return std::make_shared<const Operator>(Operator::Key{}, kind, value, index, std::move(operands));
}

OpPtr MakeFunction(Kind kind, std::array<OpPtr, 3> operands) {
  return MakeNode(kind, 0, 0, std::move(operands));
}

OpPtr Const(double value) { return MakeNode(Kind::Const, value, 0, {}); }
OpPtr Var(unsigned index) { return MakeNode(Kind::Var, 0, index, {}); }
// Slots not listed start as empty pointers. An empty op is accepted too and gives a function
// without its operand, which evaluation reports as an error.
OpPtr Abs(OpPtr op) { return MakeFunction(Kind::Abs, {std::move(op)}); }
OpPtr Cos(OpPtr op) { return MakeFunction(Kind::Cos, {std::move(op)}); }
OpPtr Sin(OpPtr op) { return MakeFunction(Kind::Sin, {std::move(op)}); }
OpPtr Neg(OpPtr op) { return MakeFunction(Kind::Neg, {std::move(op)}); }
OpPtr Inv(OpPtr op) { return MakeFunction(Kind::Inv, {std::move(op)}); }
OpPtr Square(OpPtr op) { return MakeFunction(Kind::Square, {std::move(op)}); }
OpPtr Add(OpPtr left, OpPtr right) { return MakeFunction(Kind::Add, {std::move(left), std::move(right)}); }
OpPtr Sub(OpPtr left, OpPtr right) { return MakeFunction(Kind::Sub, {std::move(left), std::move(right)}); }
OpPtr Mul(OpPtr left, OpPtr right) { return MakeFunction(Kind::Mul, {std::move(left), std::move(right)}); }
OpPtr Div(OpPtr left, OpPtr right) { return MakeFunction(Kind::Div, {std::move(left), std::move(right)}); }
OpPtr Max(OpPtr left, OpPtr right) { return MakeFunction(Kind::Max, {std::move(left), std::move(right)}); }
OpPtr Min(OpPtr left, OpPtr right) { return MakeFunction(Kind::Min, {std::move(left), std::move(right)}); }
// The evaluators rely on this order: slot 0 is the condition, slot 1 the value for a condition of
// 0, below 0 or NaN, slot 2 the value above 0.
OpPtr If(OpPtr condition, OpPtr lower, OpPtr upper) {
  return MakeFunction(Kind::If, {std::move(condition), std::move(lower), std::move(upper)});
}

const OpPtr& Operator::NoOperand() {
  // Static because the caller receives a reference, which must outlive the call.
  static const OpPtr kEmpty;
  return kEmpty;
}

OpPtr Operator::SetOperand(unsigned i, OpPtr op) const {
  if (i >= arity_) return Self();
  // Copies the pointers, not the subtrees. On add(x0, x1), setting operand 1 to c gives add(x0, c)
  // with x0 shared; a parent of the old node still points to the old node.
  std::array<OpPtr, 3> operands = operands_;
  operands[i] = std::move(op);
  return MakeNode(kind_, value_, index_, std::move(operands));
}

std::string FormatConstant(double value) {
  // Fixed notation without a precision gives the shortest round-trip digits;
  // the largest double needs 309 digits before the point.
  char buffer[400];
  // Handled first because to_chars would spell these values in its own way, such as "nan" and
  // "inf".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Tiny values are the longest: near 1e-308, 17 digits and a sign take about 327 characters,
  // which fits the buffer, so result.ec is not consulted. 0.1 gives "0.1" and 2.0 gives "2".
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string Operator::Name() const {
  switch (kind_) {
    case Kind::Const:
      return FormatConstant(value_);
    case Kind::Var:
      return "x" + std::to_string(index_);
    case Kind::Abs:
      return "abs";
    case Kind::Cos:
      return "cos";
    case Kind::Sin:
      return "sin";
    case Kind::Neg:
      return "neg";
    case Kind::Inv:
      return "inv";
    case Kind::Square:
      return "square";
    case Kind::Add:
      return "add";
    case Kind::Sub:
      return "sub";
    case Kind::Mul:
      return "mul";
    case Kind::Div:
      return "div";
    case Kind::Max:
      return "max";
    case Kind::Min:
      return "min";
    case Kind::If:
      return "if";
  }
  return "";
}

namespace {
// Display text of an operand; a function fresh from ParseFunc has none.
std::string Text(const OpPtr& op) { return op ? op->String() : "<nil>"; }
}  // namespace

// Goes by arity, not precedence: mul(add(x0, x1), x2) reads (x0+x1)*x2, and a max as a factor is
// bracketed as well, (max(x0, x1))*x2.
std::string parenthesize(const OpPtr& op) {
  if (op && op->Arity() >= 2) return "(" + op->String() + ")";
  return Text(op);
}

std::string Operator::String() const {
  const OpPtr& a = operands_[0];
  const OpPtr& b = operands_[1];
  switch (kind_) {
    case Kind::Const:
    case Kind::Var:
      return Name();
    case Kind::Add:
      return Text(a) + "+" + Text(b);
    case Kind::Sub:
      return Text(a) + "-" + Text(b);
    case Kind::Mul:
      return parenthesize(a) + "*" + parenthesize(b);
    case Kind::Div:
      return parenthesize(a) + "/" + parenthesize(b);
    case Kind::Max:
      return "max(" + Text(a) + ", " + Text(b) + ")";
    case Kind::Min:
      return "min(" + Text(a) + ", " + Text(b) + ")";
    case Kind::Abs:
      return "|" + parenthesize(a) + "|";
    case Kind::Neg:
      return "-" + parenthesize(a);
    case Kind::Inv:
      return "1/" + parenthesize(a);
    case Kind::Square:
      // Spelled as UTF-8 bytes, so the text does not depend on the source file's encoding; the
      // sign adds two to the string's length.
      return parenthesize(a) + "\xC2\xB2";  // superscript two
    case Kind::Sin:
      return "sin(" + Text(a) + ")";
    case Kind::Cos:
      return "cos(" + Text(a) + ")";
    case Kind::If:
      return "if(" + parenthesize(a) + " < 0 then " + parenthesize(b) + " else " +
             parenthesize(operands_[2]) + ")";
  }
  return "";
}

}  // namespace symreg::op
