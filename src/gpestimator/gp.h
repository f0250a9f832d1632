// The genetic-programming estimator: evolves formula trees (Programs) that
// predict a target from input columns, minimising a loss metric plus a size
// penalty, with the generational search of breed (tournaments of 3, one hall
// of fame entry). Used once per configuration by the symbolic-regression
// family and once per round by gradient boosting.
//
// Copies of a GP share its search (GA); the programs of a fit refer to a
// snapshot of the estimator taken when Fit starts, never to the GP itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "breed/ga.h"
#include "core/random.h"
#include "core/status.h"
#include "gp/metrics/metric.h"
#include "gp/op/operator.h"
#include "gpestimator/gp_config.h"
#include "gpestimator/initializers.h"
#include "gpestimator/program.h"
#include "gpestimator/variation.h"

namespace symreg {

class GP {
 public:
  ::symreg::GPConfig GPConfig;    // a copy of the configuration (EvalMetric filled in)
  metrics::MetricPtr EvalMetric;  // MSE when the configuration has none
  metrics::MetricPtr LossMetric;  // wrapped in Negative when bigger is better
  std::vector<op::OpPtr> Functions;
  std::shared_ptr<const ::symreg::Initializer> Initializer;
  std::shared_ptr<breed::GA> GA;
  ::symreg::PointMutation PointMutation;
  ::symreg::SubtreeMutation SubtreeMutation;
  ::symreg::HoistMutation HoistMutation;
  ::symreg::SubtreeCrossover SubtreeCrossover;
  std::map<unsigned, std::vector<op::OpPtr>> FunctionsByArity;  // in Functions order
  // Training and validation data, stored by Fit and never written afterwards.
  // The validation data is kept for callers; the estimator does not use it.
  std::shared_ptr<const op::Matrix> X;
  std::shared_ptr<const std::vector<double>> Y, W;
  std::shared_ptr<const op::Matrix> XVal;
  std::shared_ptr<const std::vector<double>> YVal, WVal;
  unsigned NClasses = 0;  // distinct targets, for a classification loss

  // Evolves programs on X (columns) and Y with optional row weights W. Fails
  // with "Multi-class classification is not supported" for a classification
  // loss and more than two distinct targets, with the search's first error, or
  // with an error of polishing. verbose has no visible effect.
  core::Status Fit(const op::Matrix& X, const std::vector<double>& Y, const std::vector<double>* W = nullptr,
                   const op::Matrix* XVal = nullptr, const std::vector<double>* YVal = nullptr,
                   const std::vector<double>* WVal = nullptr, bool verbose = false);
  // The same on training data the caller shares instead of a copy of its own
  // (several fits of the same rows then hold them once). The fit and its
  // programs keep X and Y.
  core::Status FitShared(std::shared_ptr<const op::Matrix> X, std::shared_ptr<const std::vector<double>> Y,
                         const std::vector<double>* W = nullptr);

  // The best program's predictions; "The GP has not been trained yet" before a fit.
  core::Result<std::vector<double>> Predict(const op::Matrix& X, bool proba) const;
  // The genome of the first hall-of-fame entry, or the same not-trained error.
  core::Result<Program> BestProgram() const;
  // The settings as text, with the metrics actually used.
  std::string String() const;

  // Tree making and node changes, used by the programs of a fit.
  op::OpPtr NewOperator(core::Rng& rng) const;
  op::OpPtr MutateOperator(const op::OpPtr& node, core::Rng& rng) const;
  op::OpPtr NewConst(core::Rng& rng) const;
  op::OpPtr NewVar(core::Rng& rng) const;
  // A uniformly chosen function of that arity with empty operands; empty when none has it.
  op::OpPtr NewFunctionOfArity(unsigned arity, core::Rng& rng) const;

 private:
  core::Status PolishBestProgram();
};

// Builds an estimator: fails when the configuration has no loss metric, with
// the unknown-function error of Funcs, or with the search's configuration
// error (0 populations, individuals or generations).
core::Result<GP> NewGP(const GPConfig& config);

// "The GP has not been trained yet".
core::Status ErrNotTrained();

}  // namespace symreg
