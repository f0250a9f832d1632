/*
 * Solves a least-squares problem with an intercept and predicts single rows from the solution.
 * Both public Fit overloads hand their rows to FitRows as a view; it checks the shapes, then
 * either solves or returns a fit without coefficients. Predict relies on the observation count and
 * coefficients left there, so its errors tell too little data from a fit that could not be
 * determined.
 */
#include "families/linearregression/least_squares.h"

#include <fmt/printf.h>

#include <Eigen/Dense>

namespace linearregression {
namespace {

constexpr size_t kMinObservations = 3;

}  // namespace

core::Result<LeastSquaresFit> LeastSquaresFit::Fit(const std::vector<std::vector<double>>& rows,
                                                   const std::vector<double>& targets) {
  return FitRows(rows, targets);
}

core::Result<LeastSquaresFit> LeastSquaresFit::Fit(const base::RowMatrix& rows, const std::vector<double>& targets) {
  return FitRows(rows, targets);
}

core::Result<LeastSquaresFit> LeastSquaresFit::FitRows(base::RowsView rows, const std::vector<double>& targets) {
  if (rows.size() != targets.size()) {
    return core::Error(fmt::sprintf("%d input rows for %d targets", rows.size(), targets.size()));
  }
  LeastSquaresFit fit;
  fit.observations_ = rows.size();
  if (rows.empty()) return fit;

  const size_t width = rows.front().size();
  // The fill loop below reads width values from each row, so a shorter row would be read past its
  // end.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() != width) {
      return core::Error(fmt::sprintf("row %d has %d values, row 1 has %d", i + 1, rows[i].size(), width));
    }
  }
  const size_t ncoef = width + 1;
  // Returned as a success with the count kept: 3 rows of 3 inputs need 4 coefficients, so that fit
  // is Accepted yet holds none, while 3 rows of 2 inputs are solved.
  if (fit.observations_ < kMinObservations || fit.observations_ < ncoef) return fit;

  const auto n = static_cast<Eigen::Index>(rows.size());
  Eigen::MatrixXd design(n, static_cast<Eigen::Index>(ncoef));
  Eigen::VectorXd y(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const std::span<const double> row = rows[static_cast<size_t>(i)];
    design(i, 0) = 1.0;
    for (size_t j = 0; j < width; ++j) design(i, static_cast<Eigen::Index>(j + 1)) = row[j];
    y(i) = targets[static_cast<size_t>(i)];
  }
  // Column pivoting keeps collinear columns (a constant input beside the
  // intercept) from dividing by a zero pivot; they get coefficient 0. The
  // decomposition works in the design matrix itself rather than in a copy.
  Eigen::ColPivHouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(design);
  // By now design holds the factors, not the inputs, so it cannot be reused for residuals.
  const Eigen::VectorXd solution = qr.solve(y);
  fit.coefficients_.assign(solution.data(), solution.data() + solution.size());
  return fit;
}

bool LeastSquaresFit::Accepted() const { return observations_ >= kMinObservations; }

core::Result<double> LeastSquaresFit::Predict(const std::vector<double>& row) const {
  if (!Accepted()) return core::Error("not enough data");
  if (coefficients_.empty()) return core::Error("no coefficients: fewer observations than coefficients");
  if (row.size() + 1 != coefficients_.size()) {
    return core::Error(
        fmt::sprintf("row has %d values, the fit has %d inputs", row.size(), coefficients_.size() - 1));
  }
  // With coefficients 1, 0.5, 2 the row 4, 3 gives 1 + 2 + 6 = 9.
  double sum = coefficients_[0];
  for (size_t i = 0; i < row.size(); ++i) sum += coefficients_[i + 1] * row[i];
  return sum;
}

}  // namespace linearregression
