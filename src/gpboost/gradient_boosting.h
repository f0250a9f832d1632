// The gradient-boosting model: a sum of formula programs. Starting from the
// mean of the training targets, each round fits one program (with the
// genetic-programming estimator) to the gradients of the loss at the current
// predictions, picks a step for it, and moves the predictions against it:
//
//   prediction(x) = YMean - sum_i LearningRate * Steps[i] * Programs[i](x)
//
// Serialised form (model files), members in this order:
//   {"n_rounds":N,"n_early_stopping_round":N,"learning_rate":x,"loss_metric":"mse",
//    "row_sampling":0,"col_sampling":0,"programs":[<program JSON>...],"steps":[...],
//    "used_columns":null,"val_scores":[...],"train_scores":[...],"y_mean":x}
// Sampling shares and used columns are not stored: a read model predicts from
// all columns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/random.h"
#include "core/status.h"
#include "gp/metrics/metric.h"
#include "gp/op/flat_tree.h"
#include "gp/op/operator.h"
#include "gpboost/line_search.h"
#include "gpestimator/gp_config.h"
#include "gpestimator/program.h"

namespace symreg::meta {

class GradientBoosting {
 public:
  ::symreg::GPConfig GPConfig;  // the estimator of every round; its EvalMetric scores rounds
  unsigned NRounds = 0;
  unsigned NEarlyStoppingRounds = 0;  // rounds without a better validation score before stopping
  double LearningRate = 0;
  std::shared_ptr<const ::symreg::meta::LineSearcher> LineSearcher;  // absent: every step is 1
  std::shared_ptr<const metrics::DiffMetric> Loss;
  double RowSampling = 0;  // only 1 (all rows) is supported by Fit
  double ColSampling = 0;  // only 1 (all columns) is supported by Fit
  std::vector<Program> Programs;
  std::vector<double> Steps;                   // parallel to Programs
  std::vector<std::vector<unsigned>> UsedCols;  // per program; empty means all columns
  std::vector<double> ValScores;
  std::vector<double> TrainScores;
  double YMean = 0;
  bool UseBestRounds = false;  // cut back to the round of the best score after fitting
  unsigned MonitorEvery = 0;   // progress line interval when verbose
  std::shared_ptr<core::Rng> RNG;  // shared by the estimators of all rounds

  // Fits on X (columns) and Y; XVal/YVal, when both given, is the validation
  // set that drives early stopping. Appends to Programs, Steps and the score
  // lists. Fails without a loss, on a classification loss, on row or column
  // sampling other than 1, with "The GP has not been trained yet" when a
  // round's search gives no program, and with estimator or prediction errors.
  // Weights are used by the rounds' estimators only.
  core::Status Fit(const op::Matrix& X, const std::vector<double>& Y, const std::vector<double>* W,
                   const op::Matrix* XVal, const std::vector<double>* YVal, const std::vector<double>* WVal,
                   bool verbose);

  // One prediction per row of X (columns; the rows are the first column's
  // length). A classification loss would give probabilities (the logistic
  // function of the sum); proba changes nothing.
  core::Result<std::vector<double>> Predict(const op::Matrix& X, bool proba) const;
  // Predict of one row given by its values (one per column): the same values
  // and failures, without building columns for each program. flat, when
  // given, holds the programs' formulas laid out (op::FlatTree), one per
  // program in order.
  core::Result<std::vector<double>> PredictRow(const std::vector<double>& row,
                                               const std::vector<op::FlatTree>* flat = nullptr) const;

  // The text form of GPConfig.
  std::string String() const;

  // The serialised form above; fails for a model without a loss, a program
  // without a formula, or a number JSON cannot hold.
  core::Result<core::json::Json> MarshalJSON() const;
  // Reads the serialised form into this model. Fails on a missing or
  // mistyped member, an unknown loss, a loss that is not differentiable ("The
  // '<name>' metric can't be used for gradient boosting because it is not
  // differentiable") or a bad program; the model is then left unchanged.
  core::Status UnmarshalJSON(const core::json::Json& json);
};

// "The '<name>' metric can't be used for gradient boosting because it is not differentiable".
core::Status ErrNotDifferentiable(const std::string& name);

// The metric of that name as a loss for boosting: ParseMetric's errors, or
// ErrNotDifferentiable.
core::Result<std::shared_ptr<const metrics::DiffMetric>> ParseLoss(const std::string& name);

}  // namespace symreg::meta
