/*
 * Scores, varies and runs one formula tree. Evaluate hands the whole tree to FitnessOf, which
 * predicts the rows, passes them to the loss metric and adds the size penalty. Batch prediction
 * and fitness share FinishPredictions, and PredictRow repeats its NaN check and label step for a
 * single value. Crossover and Mutate work by assigning new trees to Op. Settings and training data
 * are reached through GP, so the methods that need it test it first.
 */
#include "gpestimator/program.h"

#include <cmath>
#include <limits>
#include <optional>

#include "gp/op/tree.h"
#include "gpestimator/gp.h"

namespace symreg {
namespace {

// A classifier's value as a label 0/1 (y > 0 gives 1) or, with proba, as the
// logistic function of y.
double Label(double y, bool proba) { return proba ? 1 / (1 + std::exp(-y)) : (y > 0 ? 1.0 : 0.0); }

}  // namespace

std::unique_ptr<breed::Genome> Program::Clone() const { return std::make_unique<Program>(*this); }

void Program::Crossover(breed::Genome& other, core::Rng& rng) {
  auto* mate = dynamic_cast<Program*>(&other);
  if (mate == nullptr || !GP || !Op || !mate->Op) return;
  // Both offspring are made from the old trees before either Op is replaced, and other is changed
  // as well as this program. Only this program's crossover settings are used.
  auto [mine, theirs] = GP->SubtreeCrossover.Apply(Op, mate->Op, rng);
  Op = mine->Simplify();
  mate->Op = theirs->Simplify();
}

void Program::Mutate(core::Rng& rng) {
  if (!GP || !Op) return;
  const ::symreg::GPConfig& config = GP->GPConfig;
  // Scaling the draw by the sum means the weights need not add up to 1. With weights 1, 2 and 1 a
  // draw of 0.5 gives t = 2, which is past 1 but below 3, so a subtree mutation follows. If all
  // three are 0, t is 0 and point mutation is chosen.
  const double t = rng.Float64() * (config.PHoistMutation + config.PSubtreeMutation + config.PPointMutation);
  if (t < config.PHoistMutation) {
    Op = GP->HoistMutation.Apply(Op, rng);
  } else if (t < config.PHoistMutation + config.PSubtreeMutation) {
    Op = GP->SubtreeMutation.Apply(Op, rng);
  } else {
    Op = GP->PointMutation.Apply(Op, rng);
  }
  Op = Op->Simplify();
}

core::Result<double> Program::Evaluate() {
  if (!GP || !GP->LossMetric) return core::Error("Program has no estimator to evaluate it with");
  static const op::Matrix kNoData;
  // A missing X is treated like one without columns, so both give the same error.
  const op::Matrix& X = GP->X ? *GP->X : kNoData;
  if (X.empty()) return core::Error("Program Length of X is <=1");
  if (!Op) return core::Error("Program has no formula");
  ASSIGN_OR_RETURN(const op::ColumnView view, op::ViewOf(X));
  return FitnessOf(*Op, view, op::Size(Op));
}

// The penalty uses nodes, not the size of tree: a reduced tree of 3 nodes standing for 9 pays for
// 9.
core::Result<double> Program::FitnessOf(const op::Operator& tree, const op::ColumnView& X, unsigned nodes) const {
  if (!GP || !GP->LossMetric) return core::Error("Program has no estimator to evaluate it with");
  static const std::vector<double> kNoTargets;
  const metrics::Metric& loss = *GP->LossMetric;
  // The search evaluates many programs per thread; one buffer per thread serves them all.
  thread_local std::vector<double> predictions;
  RETURN_IF_ERROR(PredictTreeInto(tree, X, loss.NeedsProbabilities(), predictions));
  ASSIGN_OR_RETURN(double fitness, loss.Apply(GP->Y ? *GP->Y : kNoTargets, predictions, GP->W.get()));
  // NaN compares false with everything and would upset any ranking by fitness. Lower is better, so
  // +inf ranks last, and adding a finite penalty leaves it there.
  if (std::isnan(fitness)) fitness = std::numeric_limits<double>::infinity();
  if (GP->GPConfig.ParsimonyCoeff != 0) fitness += GP->GPConfig.ParsimonyCoeff * nodes;
  return fitness;
}

std::string Program::String() const { return Op ? Op->String() : ""; }

core::Status Program::PredictInto(const op::Matrix& X, bool proba, std::vector<double>& out) const {
  if (X.empty()) return core::Error("Program Length of X is <=1");
  if (!Op) return core::Error("Program has no formula");
  return PredictTreeInto(*Op, X, proba, out);
}

core::Status Program::PredictTreeInto(const op::Operator& tree, const op::Matrix& X, bool proba,
                                      std::vector<double>& out) const {
  if (X.empty()) return core::Error("Program Length of X is <=1");
  RETURN_IF_ERROR(tree.EvalInto(X, out));
  return FinishPredictions(proba, out);
}

core::Status Program::PredictTreeInto(const op::Operator& tree, const op::ColumnView& X, bool proba,
                                      std::vector<double>& out) const {
  if (X.columns.empty()) return core::Error("Program Length of X is <=1");
  RETURN_IF_ERROR(tree.EvalInto(X, out));
  return FinishPredictions(proba, out);
}

core::Status Program::FinishPredictions(bool proba, std::vector<double>& out) const {
  // The whole buffer is checked before any label is written, because NaN > 0 is false and a NaN
  // would otherwise turn into label 0. After an error out holds unfinished values and must not be
  // used.
  for (double y : out) {
    if (std::isnan(y)) return core::Error("yPred contains NaNs");
  }
  if (Classifies()) {
    for (double& y : out) y = Label(y, proba);
  }
  return core::Status::Ok();
}

// Without an estimator or a loss this is false, so predictions stay raw formula values.
bool Program::Classifies() const { return GP && GP->LossMetric && GP->LossMetric->Classification(); }

core::Result<double> Program::PredictRow(const std::vector<double>& row, bool proba,
                                         const op::FlatTree* flat) const {
  if (row.empty()) return core::Error("Program Length of X is <=1");
  if (!Op) return core::Error("Program has no formula");
  std::optional<double> laidOut;
  if (flat != nullptr) laidOut = flat->Eval(row);
  // When laidOut is empty, as it is without flat, the tree itself is evaluated.
  ASSIGN_OR_RETURN(const double y, laidOut ? core::Result<double>(*laidOut) : Op->EvalRow(row));
  if (std::isnan(y)) return core::Error("yPred contains NaNs");
  return Classifies() ? Label(y, proba) : y;
}

core::Result<std::vector<double>> Program::Predict(const op::Matrix& X, bool proba) const {
  std::vector<double> out;
  RETURN_IF_ERROR(PredictInto(X, proba, out));
  return out;
}

}  // namespace symreg
