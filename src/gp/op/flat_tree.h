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
  struct Step {
    Kind kind;        // tells the number of operands as well
    unsigned column;  // a Var's column
    double value;     // a Const's value
  };
  void LayOut(const Operator& node, size_t depth);

  std::vector<Step> steps_;  // operands before their function
  bool complete_ = true;     // every function has its operands
  bool reads_columns_ = false;
  unsigned last_column_ = 0;  // the largest column read
  size_t stack_ = 0;          // values held at once, at most
};

}  // namespace symreg::op
