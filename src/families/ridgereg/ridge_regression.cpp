/*
 * Solves ridge regression by scaling the columns of X, taking a thin singular value decomposition
 * and building coefficients from shrunken singular values. Regress goes through Decompose and
 * keeps X and U, while DecomposeOnce gives up X and keeps only the projected targets. Both end in
 * DecomposeScaled, which fills XSVD, and Solve then needs nothing but XSVD, Scales and, when U is
 * kept, Y. A decomposition must therefore have succeeded before Solve dereferences XSVD.
 */
#include "families/ridgereg/ridge_regression.h"

#include <fmt/printf.h>

#include <Eigen/SVD>
#include <cmath>

namespace ridgereg {

// Each result is above zero, so callers may divide by it. A column holding 3 and 4 gets sqrt(25 /
// 2), about 3.54.
Eigen::VectorXd ColumnScales(const Eigen::MatrixXd& x) {
  Eigen::VectorXd scales(x.cols());
  const double n = static_cast<double>(x.rows());
  for (Eigen::Index j = 0; j < x.cols(); ++j) {
    const double rms = n > 0 ? std::sqrt(x.col(j).squaredNorm() / n) : 0;
    scales(j) = rms > 0 ? rms : 1;
  }
  return scales;
}

// With s = 2 and penalty 1 the factor is 2 / 5 = 0.4, against 0.5 without a penalty. The cut keeps
// a zero s from dividing 0 by 0 when the penalty is 0.
double ShrinkFactor(double s, double penalty) {
  if (s < kSingularValueCut) return 0;
  return s / (s * s + penalty);
}

core::Status RidgeRegression::CheckShapes() const {
  if (X.rows() == 0 || X.cols() == 0) return core::Error("ridge: the training matrix is empty");
  if (Y.size() != X.rows()) {
    return core::Error(fmt::sprintf("ridge: %d targets for %d training rows", Y.size(), X.rows()));
  }
  return core::Status::Ok();
}

core::Status RidgeRegression::Decompose() {
  RETURN_IF_ERROR(CheckShapes());
  Scales = ColumnScales(X);
  XScaled = X * Scales.cwiseInverse().asDiagonal();
  return DecomposeScaled(/*keep_u=*/true);
}

core::Status RidgeRegression::DecomposeOnce() {
  RETURN_IF_ERROR(CheckShapes());
  Scales = ColumnScales(X);
  const Eigen::VectorXd inverse = Scales.cwiseInverse();
  // Scales was taken from the unscaled X, so this loop must come after ColumnScales.
  for (Eigen::Index j = 0; j < X.cols(); ++j) X.col(j) *= inverse(j);
  // Swapping hands the storage over without copying the matrix.
  XScaled.swap(X);
  X.resize(0, 0);
  const core::Status decomposed = DecomposeScaled(/*keep_u=*/false);
  XScaled.resize(0, 0);
  return decomposed;
}

namespace {

// The decomposition's parts, taken from svd; U only when keep_u, else U^T * y.
template <typename Svd>
ThinSvd PartsOf(const Svd& svd, bool keep_u, const Eigen::VectorXd& y) {
  ThinSvd parts{Eigen::MatrixXd(), svd.singularValues(), svd.matrixV(), std::nullopt};
  if (keep_u) {
    parts.U = svd.matrixU();
  } else {
    parts.UtY = Eigen::VectorXd(svd.matrixU().transpose() * y);
  }
  return parts;
}

}  // namespace

core::Status RidgeRegression::DecomposeScaled(bool keep_u) {
  // A held decomposition is not compared with XScaled, so XSVD must be reset before another X is
  // used.
  if (XSVD) return core::Status::Ok();
  constexpr unsigned kThin = Eigen::ComputeThinU | Eigen::ComputeThinV;
  // Below 16 columns the divide-and-conquer solver hands the matrix to the
  // Jacobi solver and copies its results; asked directly, the Jacobi solver
  // gives the same decomposition without the copies (and the scaled matrix
  // is let go before its parts are taken).
  constexpr Eigen::Index kJacobiBelowColumns = 16;
  if (XScaled.cols() < kJacobiBelowColumns) {
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(XScaled, kThin);
    if (!keep_u) XScaled.resize(0, 0);
    if (svd.info() != Eigen::Success) return core::Error("ridge: the singular value decomposition failed");
    XSVD = PartsOf(svd, keep_u, Y);
    return core::Status::Ok();
  }
  const Eigen::BDCSVD<Eigen::MatrixXd> svd(XScaled, kThin);
  if (svd.info() != Eigen::Success) return core::Error("ridge: the singular value decomposition failed");
  if (!keep_u) XScaled.resize(0, 0);
  XSVD = PartsOf(svd, keep_u, Y);
  return core::Status::Ok();
}

namespace {

Eigen::VectorXd ShrinkFactors(const Eigen::VectorXd& singular, double penalty) {
  Eigen::VectorXd d(singular.size());
  for (Eigen::Index i = 0; i < d.size(); ++i) d(i) = ShrinkFactor(singular(i), penalty);
  return d;
}

}  // namespace

Eigen::VectorXd RidgeRegression::Solve(double penalty) const {
  const Eigen::VectorXd d = ShrinkFactors(XSVD->singular, penalty);
  // The brackets make each product matrix times vector, so no large intermediate matrix is formed.
  const Eigen::VectorXd scaled = XSVD->UtY ? Eigen::VectorXd(XSVD->V * (d.asDiagonal() * *XSVD->UtY))
                                            : Eigen::VectorXd(XSVD->V * (d.asDiagonal() * (XSVD->U.transpose() * Y)));
  // A scaled input is x / scale, so a coefficient of 2 at scale 4 becomes 0.5 for raw inputs.
  return scaled.cwiseQuotient(Scales);
}

core::Status RidgeRegression::Regress() {
  RETURN_IF_ERROR(Decompose());
  D = ShrinkFactors(XSVD->singular, L2Penalty).asDiagonal();
  Coefficients = Solve(L2Penalty);
  return core::Status::Ok();
}

}  // namespace ridgereg
