// How well a decision boundary separates the two classes of the test rows.
#pragma once

#include <vector>

namespace algoutils {

struct ConfusionMatrix {
  int positive = 0;  // test labels equal to 1
  int negative = 0;  // test labels equal to 0
  int truePositive = 0;
  int trueNegative = 0;
  int falsePositive = 0;
  int falseNegative = 0;
  double recall = 0;     // truePositive / positive
  double precision = 0;  // truePositive / (falsePositive + truePositive)
  double accuracy = 0;   // (trueNegative + truePositive) / (negative + positive)
};

// Counts the outcomes of the probabilities of class 1 (one per label) under
// decisionBoundary: p >= boundary predicts class 1. A label is taken as a whole
// number (fraction cut off); labels other than 0 and 1 count nowhere. The
// ratios are not a number when their divisor is 0.
ConfusionMatrix CountConfusion(const std::vector<double>& labels, const std::vector<double>& probabilities,
                               double decisionBoundary);

}  // namespace algoutils
