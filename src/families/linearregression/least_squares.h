// Ordinary least squares with an intercept: y = c0 + c1*x1 + ... + cn*xn,
// solved through a QR decomposition of the design matrix whose first column
// is all ones.
#pragma once

#include <cstddef>
#include <vector>

#include "core/status.h"
#include "data/row_matrix.h"

namespace linearregression {

class LeastSquaresFit {
 public:
  // Fits the observations (one row of inputs per target). The data is taken
  // only with more than two observations; with fewer observations than
  // coefficients (inputs + 1) the fit holds no coefficients. Fails when rows
  // and targets differ in number or the rows differ in width.
  static core::Result<LeastSquaresFit> Fit(const std::vector<std::vector<double>>& rows,
                                           const std::vector<double>& targets);
  static core::Result<LeastSquaresFit> Fit(const base::RowMatrix& rows, const std::vector<double>& targets);

  // c0 first, then one coefficient per input column; empty when the fit
  // could not determine them.
  const std::vector<double>& coefficients() const { return coefficients_; }
  bool HasCoefficients() const { return !coefficients_.empty(); }
  // Whether the fit took the data (more than two observations).
  bool Accepted() const;

  // c0 + sum of c(i+1) * x(i). Fails with "not enough data" when the fit was
  // given two or fewer observations, and when the fit holds no coefficients or
  // the row's width differs from the fitted one.
  core::Result<double> Predict(const std::vector<double>& row) const;

 private:
  static core::Result<LeastSquaresFit> FitRows(base::RowsView rows, const std::vector<double>& targets);

  size_t observations_ = 0;
  std::vector<double> coefficients_;
};

}  // namespace linearregression
