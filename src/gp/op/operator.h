// Formula trees. An Operator is an immutable node: a leaf (Const, Var) or a
// function with one to three operands. Every operation that alters a tree
// returns a new tree sharing the unchanged subtrees with the old one, so trees
// may be read and evaluated by several threads at once. Nodes are always held
// by OpPtr; the factories below are the only way to make them.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"

namespace symreg::op {

// The fourteen operator kinds: two leaves and twelve functions.
enum class Kind { Const, Var, Abs, Cos, Sin, Neg, Inv, Square, Add, Sub, Mul, Div, Max, Min, If };

class Operator;
using OpPtr = std::shared_ptr<const Operator>;

// A data matrix by columns: column j holds the values of input variable j, all
// columns have the same length (the number of rows).
using Matrix = std::vector<std::vector<double>>;

// Columns read where they lie, without a copy: column j's values start at
// columns[j], and every column holds rows values. The data must outlive the
// view.
struct ColumnView {
  std::vector<const double*> columns;
  size_t rows = 0;
};

// The view of every column of X; fails when X has no column or its columns
// differ in length.
core::Result<ColumnView> ViewOf(const Matrix& X);

// The column a Var of that index reads. Index 1 reads column 0 (stored models
// rely on this); every other index i reads column i.
inline unsigned ColumnOf(unsigned varIndex) { return varIndex == 1 ? 0 : varIndex; }

class Operator : public std::enable_shared_from_this<Operator> {
 public:
  // Number of operands: 0 for leaves, 1, 2 or 3 for functions.
  unsigned Arity() const { return arity_; }

  // The symbolic derivative with respect to input column `column` (the column
  // as Eval reads it, see ColumnOf), with zero and unit terms folded away.
  // Where the tree has a kink or a step (Abs, Max, Min, If, division by an exact
  // 0) the derivative is that of the piece in use at each row.
  OpPtr Diff(unsigned column) const;

  // Vectorised evaluation over the whole matrix: one value per row, in a list
  // made for the caller. Fails, without evaluating, when the matrix has no
  // column, the columns differ in length, a Var reads a column the matrix lacks
  // or a function lacks an operand.
  core::Result<std::vector<double>> Eval(const Matrix& X) const;
  // The same into a caller-owned list (resized to the number of rows), so that
  // repeated evaluations reuse one buffer.
  core::Status EvalInto(const Matrix& X, std::vector<double>& out) const;
  // The same over columns read in place (failing without a column as above).
  core::Status EvalInto(const ColumnView& X, std::vector<double>& out) const;
  // The value for one row given by its values (one per column), as Eval of
  // that row gives it, with the same failures, and without the blocks'
  // buffers: one walk of the tree checks and evaluates it.
  core::Result<double> EvalRow(const std::vector<double>& row) const;

  // The function name used by parsing and serialisation; for a Const its value
  // as shortest decimal text without exponent, for a Var "x<index>".
  std::string Name() const;

  // The i-th operand; empty for an index at or beyond the arity, and for an
  // operand that was never set (a function fresh from ParseFunc).
  const OpPtr& Operand(unsigned i) const { return i < arity_ ? operands_[i] : NoOperand(); }

  // A node equal to this one with operand i replaced; this node itself when i
  // is at or beyond the arity (leaves always return themselves).
  OpPtr SetOperand(unsigned i, OpPtr op) const;

  // An algebraically simplified tree (operands first, then the kind's rules in
  // their fixed order). Unchanged subtrees are shared, not copied.
  OpPtr Simplify() const;

  // The display text for people; it is not meant to be parsed back.
  std::string String() const;

  Kind kind() const { return kind_; }
  bool IsLeaf() const { return arity_ == 0; }
  // The constant of a Const (0 for other kinds).
  double Value() const { return value_; }
  // The variable index of a Var (0 for other kinds).
  unsigned Index() const { return index_; }

  // Construction goes through the factories; the key keeps it that way while
  // still allowing std::make_shared.
  struct Key {
   private:
    Key() = default;
    friend OpPtr MakeNode(Kind, double, unsigned, std::array<OpPtr, 3>);
  };
  Operator(Key, Kind kind, double value, unsigned index, std::array<OpPtr, 3> operands);

 private:
  OpPtr Self() const { return shared_from_this(); }
  static const OpPtr& NoOperand();

  Kind kind_;
  unsigned arity_;
  double value_;
  unsigned index_;
  std::array<OpPtr, 3> operands_;
};

// Arity of a kind.
unsigned ArityOf(Kind kind);

OpPtr MakeNode(Kind kind, double value, unsigned index, std::array<OpPtr, 3> operands);
// A function of that kind with the given operands (missing ones empty).
OpPtr MakeFunction(Kind kind, std::array<OpPtr, 3> operands = {});

// Factories, one per kind; operands in operand order.
OpPtr Const(double value);
OpPtr Var(unsigned index);
OpPtr Abs(OpPtr op);
OpPtr Cos(OpPtr op);
OpPtr Sin(OpPtr op);
OpPtr Neg(OpPtr op);
OpPtr Inv(OpPtr op);
OpPtr Square(OpPtr op);
OpPtr Add(OpPtr left, OpPtr right);
OpPtr Sub(OpPtr left, OpPtr right);
OpPtr Mul(OpPtr left, OpPtr right);
OpPtr Div(OpPtr left, OpPtr right);
OpPtr Max(OpPtr left, OpPtr right);
OpPtr Min(OpPtr left, OpPtr right);
OpPtr If(OpPtr condition, OpPtr lower, OpPtr upper);

// A constant as shortest decimal text without exponent: the fewest digits that
// read back to the same double (0.5, -3, 0.00001).
std::string FormatConstant(double value);

// The operand's display text, in parentheses when its arity is 2 or more.
std::string parenthesize(const OpPtr& op);

}  // namespace symreg::op
