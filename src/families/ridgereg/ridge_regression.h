// Ridge regression without intercept, y ~ sum of c(j) * x(j), with an L2
// penalty, solved through the thin singular value decomposition of the
// training matrix with every column scaled by its root mean square.
#pragma once

#include <Eigen/Dense>
#include <optional>
#include <vector>

#include "core/status.h"

namespace ridgereg {

// Singular values below this contribute nothing to the coefficients.
inline constexpr double kSingularValueCut = 1e-15;

// Root mean square of each column over its rows (no centring). A column of
// zeros gets scale 1, so it stays zero and receives coefficient 0.
Eigen::VectorXd ColumnScales(const Eigen::MatrixXd& x);

// The factor a singular value s contributes with penalty p: 0 when
// s < kSingularValueCut, else s / (s^2 + p).
double ShrinkFactor(double s, double penalty);

// XScaled = U * diag(singular) * V^T with U holding min(rows, columns) columns.
// After DecomposeOnce U is let go and UtY holds U^T * Y, all a solution reads
// of it.
struct ThinSvd {
  Eigen::MatrixXd U;
  Eigen::VectorXd singular;
  Eigen::MatrixXd V;
  std::optional<Eigen::VectorXd> UtY;
};

struct RidgeRegression {
  Eigen::MatrixXd X;            // training matrix, one row per training row
  std::optional<ThinSvd> XSVD;  // decomposition of XScaled, computed once and reused
  Eigen::MatrixXd D;            // diag(d) of the last solution (U and V are XSVD's)
  Eigen::MatrixXd XScaled;      // X with each column divided by its scale
  Eigen::VectorXd Y;            // training targets
  Eigen::VectorXd Scales;       // one scale per column
  double L2Penalty = 0;
  Eigen::VectorXd Coefficients;                            // one per column, for unscaled inputs
  std::vector<double> fitted, residuals, standard_errors;  // not filled: nothing reads them

  // Scales X, decomposes it unless a decomposition is held (so further
  // penalties on the same X reuse it) and solves for L2Penalty:
  // Coefficients = (V * diag(d) * U^T * Y) / Scales element by element, d the
  // ShrinkFactor of each singular value. Fails when X has no rows or columns,
  // when Y's length differs from X's rows, or when the decomposition fails.
  core::Status Regress();

  // Regress's first half: scales X and decomposes it unless a decomposition
  // is held. Fails as Regress does.
  core::Status Decompose();
  // Decompose for a caller that needs X no more and keeps Y as it is: X is
  // scaled where it stands (the same values XScaled gets) and let go once
  // decomposed, so the training matrix is held once instead of twice beside
  // the decomposition; of U only U^T * Y is kept. X and XScaled are left
  // empty.
  core::Status DecomposeOnce();
  // Regress's coefficients for penalty, from the held decomposition (after a
  // successful Decompose). Changes nothing, so several penalties may be
  // solved at the same time.
  Eigen::VectorXd Solve(double penalty) const;

 private:
  core::Status CheckShapes() const;
  core::Status DecomposeScaled(bool keep_u);
};

}  // namespace ridgereg
