/*
 * Holds the checks and error messages that metrics share. The public Apply and Gradients verify
 * lengths, then hand over to the protected virtual Score and Gradient, which can therefore index
 * their inputs freely.
 */
#include "gp/metrics/metric.h"

#include <fmt/format.h>

namespace symreg::metrics {

core::Status errMismatchedLengths(size_t yTrueLen, size_t yPredLen) {
  return core::Error(
      fmt::format("Mismatched lengths: len(yTrue) != len(yPred) ({} != {})", yTrueLen, yPredLen));
}

core::Status errUnknownMetric(const std::string& metricName) {
  return core::Error("Unknown metric name: '" + metricName + "'");
}

core::Result<double> Metric::Apply(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                                   const std::vector<double>* weights) const {
  if (yPred.size() != yTrue.size()) return errMismatchedLengths(yTrue.size(), yPred.size());
  if (weights && weights->size() != yTrue.size()) return errMismatchedLengths(yTrue.size(), weights->size());
  return Score(yTrue, yPred, weights);
}

core::Result<std::vector<double>> DiffMetric::Gradients(const std::vector<double>& yTrue,
                                                        const std::vector<double>& yPred) const {
  if (yPred.size() != yTrue.size()) return errMismatchedLengths(yTrue.size(), yPred.size());
  std::vector<double> gradients(yTrue.size());
  // Each derivative depends on its own row alone and is not divided by the row count.
  for (size_t i = 0; i < yTrue.size(); ++i) gradients[i] = Gradient(yTrue[i], yPred[i]);
  return gradients;
}

core::Result<double> Negative::Score(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                                     const std::vector<double>* weights) const {
  // Goes through the inner metric's public Apply because its protected Score cannot be called
  // through a Metric pointer. An inner error returns here, before any negation.
  ASSIGN_OR_RETURN(double score, Metric_->Apply(yTrue, yPred, weights));
  return -score;
}

}  // namespace symreg::metrics
