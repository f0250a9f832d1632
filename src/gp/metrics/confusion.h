// The confusion matrix of a classification: for each true label, for each
// predicted label, the number of rows (or, with weights, the sum of their
// weights). Labels are compared by exact equality, so a NaN label never matches
// any cell: every row with a NaN true label forms a class of its own, and a NaN
// prediction counts against its row's true label only.
#pragma once

#include <map>
#include <vector>

#include "core/status.h"

namespace symreg::metrics {

class ConfusionMatrix {
 public:
  // Adds weight to the cell (trueLabel, predictedLabel).
  void Add(double trueLabel, double predictedLabel, double weight);

  // The cell (trueLabel, predictedLabel), 0 when absent.
  double At(double trueLabel, double predictedLabel) const;

  // The true labels, ascending (NaN classes first).
  std::vector<double> Classes() const;

  // Counting terms for one label c.
  double TruePositives(double c) const;
  // Rows of other true labels predicted as c; 0 when c never occurs as a true label.
  double FalsePositives(double c) const;
  // Rows of true label c predicted as something else.
  double FalseNegatives(double c) const;
  double Support(double c) const { return TruePositives(c) + FalseNegatives(c); }

 private:
  struct Row {
    std::map<double, double> predicted;  // non-NaN predicted label -> count
    double nanPredicted = 0;             // rows predicted NaN
  };
  std::map<double, Row> rows_;  // non-NaN true labels
  std::vector<Row> nanRows_;    // one per row whose true label is NaN
};

// Builds the matrix, or fails with the mismatched-lengths error.
core::Result<ConfusionMatrix> MakeConfusionMatrix(const std::vector<double>& yTrue,
                                                  const std::vector<double>& yPred,
                                                  const std::vector<double>* weights = nullptr);

}  // namespace symreg::metrics
