// A formula tree laid out for predicting single rows: its nodes in the order
// they are evaluated, in one array, with no pointers to follow. A stored
// model's trees are laid out once when the model is read; each prediction
// then runs down the array instead of walking the tree's nodes across the
// heap.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gp/op/operator.h"

namespace symreg::op {

class FlatTree {
 public:
  explicit FlatTree(const Operator& tree);

  // The value Operator::EvalRow gives for row, bit for bit; nothing where
  // EvalRow would fail (no values, a column the row lacks, a function
  // without an operand), whose failure EvalRow then tells.
  std::optional<double> Eval(const std::vector<double>& row) const;

 private:
  // What a step does: a leaf or function of the tree, or a function of two
  // operands whose second operand is a leaf, read by the step itself instead
  // of being held first (about half of a tree's nodes are leaves).
  enum class Code : uint8_t {
    Const, Var, Abs, Cos, Sin, Neg, Inv, Square, Add, Sub, Mul, Div, Max, Min, If,
    AddConst, SubConst, MulConst, DivConst, MaxConst, MinConst,
    AddVar, SubVar, MulVar, DivVar, MaxVar, MinVar,
  };
  struct Step {
    Code code;        // tells the number of operands held as well
    unsigned column;  // the column a Var, or a function's Var operand, reads
    double value;     // a Const's value, or a function's Const operand
  };
  void LayOut(const Operator& node, size_t depth);
  // A leaf's step: the leaf itself (function Const), or function with the
  // leaf as its second operand (function one of the Const forms).
  Step LeafStep(const Operator& leaf, Code function);

  std::vector<Step> steps_;  // operands before their function
  bool complete_ = true;     // every function has its operands
  bool reads_columns_ = false;
  unsigned last_column_ = 0;  // the largest column read
  size_t stack_ = 0;          // values held at once, at most
};

}  // namespace symreg::op
