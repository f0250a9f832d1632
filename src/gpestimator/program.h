// A Program is one formula tree together with the estimator it was made by:
// the genome of the search and the fitted model. The estimator snapshot gives
// the training data, the loss metric and the variation settings; it is shared
// read-only by every program of one fit, and trees are immutable, so programs
// can be evaluated on several threads at once.
//
// JSON form (model files): {"op": <the tree's JSON form>, "loss_metric": "mse"}.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "breed/genome.h"
#include "core/json.h"
#include "core/random.h"
#include "core/status.h"
#include "gp/op/flat_tree.h"
#include "gp/op/operator.h"

namespace symreg {

class GP;

class Program final : public breed::Genome {
 public:
  std::shared_ptr<const ::symreg::GP> GP;  // absent only in an empty program
  op::OpPtr Op;                            // the formula; absent in an empty program

  Program() = default;
  Program(std::shared_ptr<const ::symreg::GP> gp, op::OpPtr tree) : GP(std::move(gp)), Op(std::move(tree)) {}

  std::unique_ptr<breed::Genome> Clone() const override;
  // Swaps a subtree with other (which must be a Program; anything else is left
  // alone); both trees are simplified.
  void Crossover(breed::Genome& other, core::Rng& rng) override;
  // Loss of the training predictions plus ParsimonyCoeff per node; a NaN loss
  // is +inf. A prediction or metric error is returned (it ends the search).
  core::Result<double> Evaluate() override;
  // Hoist, subtree or point mutation, chosen by the estimator's mutation
  // weights, then simplification.
  void Mutate(core::Rng& rng) override;
  // The tree's display text.
  std::string String() const override;

  // One value per row of X (columns). Fails with "Program Length of X is <=1"
  // for an X without columns and "yPred contains NaNs" when a row gives NaN.
  // With a classification loss the values become labels 0/1 (y > 0 gives 1),
  // or with proba the logistic function of y.
  core::Result<std::vector<double>> Predict(const op::Matrix& X, bool proba) const;
  // The one value of Predict for a single row given by its values (one per
  // column), with the same failures, without building columns. flat, when
  // given, is this program's formula laid out (op::FlatTree), which is
  // faster to run for many rows.
  core::Result<double> PredictRow(const std::vector<double>& row, bool proba,
                                  const op::FlatTree* flat = nullptr) const;

  // The fitness Evaluate would give for a program whose formula is tree, with
  // tree evaluated on X in place of the training inputs and nodes standing for
  // its node count. Polishing uses it to score a reduced tree over inputs
  // that hold precomputed subtree values.
  core::Result<double> FitnessOf(const op::Operator& tree, const op::ColumnView& X, unsigned nodes) const;

  // The JSON form; fails for an empty program.
  core::Result<core::json::Json> MarshalJSON() const;
  // Reads the JSON form into this program, which then refers to a fresh
  // estimator holding only the loss metric. On any error the program is left
  // unchanged.
  core::Status UnmarshalJSON(const core::json::Json& json);

 private:
  // Predict into a caller-owned buffer (the fitness path reuses one per thread).
  core::Status PredictInto(const op::Matrix& X, bool proba, std::vector<double>& out) const;
  core::Status PredictTreeInto(const op::Operator& tree, const op::Matrix& X, bool proba,
                               std::vector<double>& out) const;
  core::Status PredictTreeInto(const op::Operator& tree, const op::ColumnView& X, bool proba,
                               std::vector<double>& out) const;
  // The checks and the labels of a classification loss, applied to a tree's values.
  core::Status FinishPredictions(bool proba, std::vector<double>& out) const;
  // Whether the loss is a classification loss, whose predictions are labels
  // or probabilities.
  bool Classifies() const;
};

}  // namespace symreg
