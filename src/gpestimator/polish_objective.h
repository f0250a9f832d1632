// The fitness of one program as a function of its constants, the function
// that polishing minimises. Subtrees without a constant give the same values
// at every point the polisher tries, so the largest of them (a few: each
// holds a value per training row) are evaluated once, when the objective is
// made, and read afterwards as extra input columns: the fitness is bit for
// bit the one of setting the constants in the whole program and evaluating
// it, only cheaper. The training inputs themselves are read where they lie.
#pragma once

#include <vector>

#include "gp/op/operator.h"
#include "gpestimator/program.h"

namespace symreg {

class PolishObjective {
 public:
  explicit PolishObjective(const Program& program);
  // The view reads the objective's own columns: it is never copied.
  PolishObjective(const PolishObjective&) = delete;
  PolishObjective& operator=(const PolishObjective&) = delete;

  // The program's fitness with its k-th constant (pre-order) set to
  // constants[k]; +inf where the program cannot be evaluated. Safe to call
  // from several threads at once.
  double operator()(const std::vector<double>& constants) const;

  // The tree that is evaluated: the program's with every constant-free
  // subtree replaced by a variable reading its precomputed column.
  const op::OpPtr& ReducedTree() const { return reduced_; }
  // Number of precomputed subtree columns.
  size_t CachedSubtrees() const { return cached_; }

 private:
  Program program_;
  op::OpPtr reduced_;
  op::Matrix subtrees_;  // one column per precomputed subtree
  // What the reduced tree reads: the training inputs where they lie (at
  // least two columns, the first repeated when alone), then subtrees_.
  op::ColumnView inputs_;
  unsigned nodes_ = 0;  // node count of the whole program (the size penalty counts it)
  size_t cached_ = 0;
};

}  // namespace symreg
