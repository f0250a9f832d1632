/*
 * Tallies predictions against labels in two passes, one for the class sizes and one for the
 * outcomes, then derives the ratios.
 */
#include "data/confusion_matrix.h"

#include <cmath>
#include <limits>

namespace algoutils {
namespace {

double Ratio(int numerator, int denominator) {
  if (denominator == 0) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

}  // namespace

ConfusionMatrix CountConfusion(const std::vector<double>& labels, const std::vector<double>& probabilities,
                               double decisionBoundary) {
  ConfusionMatrix m;
  for (double label : labels) {
    if (label == 1) ++m.positive;
    if (label == 0) ++m.negative;
  }
  // Labels 1, 1, 0 with probabilities 0.9, 0.4, 0.6 and boundary 0.5 give one true positive, one
  // false negative and one false positive: recall 1/2, precision 1/2, accuracy 1/3.
  for (size_t i = 0; i < labels.size() && i < probabilities.size(); ++i) {
    const double whole = std::trunc(labels[i]);
    // A probability that is not a number compares false, so it predicts class 0.
    const bool predictsOne = probabilities[i] >= decisionBoundary;
    if (whole == 1) {
      ++(predictsOne ? m.truePositive : m.falseNegative);
    } else if (whole == 0) {
      ++(predictsOne ? m.falsePositive : m.trueNegative);
    }
  }
  m.recall = Ratio(m.truePositive, m.positive);
  m.precision = Ratio(m.truePositive, m.falsePositive + m.truePositive);
  m.accuracy = Ratio(m.trueNegative + m.truePositive, m.negative + m.positive);
  return m;
}

}  // namespace algoutils
