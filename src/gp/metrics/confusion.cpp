/*
 * Tallies row weights by true and predicted label and derives the counts behind precision and
 * recall. MakeConfusionMatrix checks lengths and feeds the rows through Add; the counting methods
 * then only read. NaN labels stay out of the map keys, because NaN has no place in the ordering
 * std::map needs.
 */
#include "gp/metrics/confusion.h"

#include <cmath>
#include <limits>

#include "gp/metrics/metric.h"

namespace symreg::metrics {

void ConfusionMatrix::Add(double trueLabel, double predictedLabel, double weight) {
  // The lookup creates a missing row, so a label becomes a class even when its weight is 0.
  Row& row = std::isnan(trueLabel) ? nanRows_.emplace_back() : rows_[trueLabel];
  if (std::isnan(predictedLabel)) {
    row.nanPredicted += weight;
  } else {
    row.predicted[predictedLabel] += weight;
  }
}

double ConfusionMatrix::At(double trueLabel, double predictedLabel) const {
  if (std::isnan(trueLabel) || std::isnan(predictedLabel)) return 0;
  auto row = rows_.find(trueLabel);
  if (row == rows_.end()) return 0;
  auto cell = row->second.predicted.find(predictedLabel);
  return cell == row->second.predicted.end() ? 0 : cell->second;
}

std::vector<double> ConfusionMatrix::Classes() const {
  std::vector<double> classes(nanRows_.size(), std::numeric_limits<double>::quiet_NaN());
  for (const auto& [label, row] : rows_) classes.push_back(label);
  return classes;
}

double ConfusionMatrix::TruePositives(double c) const { return At(c, c); }

double ConfusionMatrix::FalsePositives(double c) const {
  // This test keeps At's misses and unseen labels alike at 0.
  if (std::isnan(c) || rows_.find(c) == rows_.end()) return 0;
  double sum = 0;
  for (const auto& [label, row] : rows_) {
    if (label != c) sum += At(label, c);
  }
  // A NaN true label differs from c, so such a row predicted as c is still a false positive.
  for (const Row& row : nanRows_) {
    auto cell = row.predicted.find(c);
    if (cell != row.predicted.end()) sum += cell->second;
  }
  return sum;
}

double ConfusionMatrix::FalseNegatives(double c) const {
  if (std::isnan(c)) return 0;
  auto row = rows_.find(c);
  if (row == rows_.end()) return 0;
  // NaN predictions can never match, so they are misses from the start. Label 1 predicted once as
  // 1, once as 2 and once as NaN gives 2.
  double sum = row->second.nanPredicted;
  for (const auto& [label, count] : row->second.predicted) {
    if (label != c) sum += count;
  }
  return sum;
}

core::Result<ConfusionMatrix> MakeConfusionMatrix(const std::vector<double>& yTrue,
                                                  const std::vector<double>& yPred,
                                                  const std::vector<double>* weights) {
  if (yPred.size() != yTrue.size()) return errMismatchedLengths(yTrue.size(), yPred.size());
  if (weights && weights->size() != yTrue.size()) return errMismatchedLengths(yTrue.size(), weights->size());
  ConfusionMatrix matrix;
  for (size_t i = 0; i < yTrue.size(); ++i) matrix.Add(yTrue[i], yPred[i], weights ? (*weights)[i] : 1.0);
  return matrix;
}

}  // namespace symreg::metrics
