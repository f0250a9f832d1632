#include "families/ridgereg/ridge_regression.h"

#include <fmt/printf.h>

#include <Eigen/SVD>
#include <cmath>

namespace ridgereg {

Eigen::VectorXd ColumnScales(const Eigen::MatrixXd& x) {
  Eigen::VectorXd scales(x.cols());
  const double n = static_cast<double>(x.rows());
  for (Eigen::Index j = 0; j < x.cols(); ++j) {
    const double rms = n > 0 ? std::sqrt(x.col(j).squaredNorm() / n) : 0;
    scales(j) = rms > 0 ? rms : 1;
  }
  return scales;
}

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
  return DecomposeScaled();
}

core::Status RidgeRegression::DecomposeOnce() {
  RETURN_IF_ERROR(CheckShapes());
  Scales = ColumnScales(X);
  const Eigen::VectorXd inverse = Scales.cwiseInverse();
  for (Eigen::Index j = 0; j < X.cols(); ++j) X.col(j) *= inverse(j);
  XScaled.swap(X);
  X.resize(0, 0);
  const core::Status decomposed = DecomposeScaled();
  XScaled.resize(0, 0);
  return decomposed;
}

core::Status RidgeRegression::DecomposeScaled() {
  if (!XSVD) {
    Eigen::BDCSVD<Eigen::MatrixXd> svd(XScaled, Eigen::ComputeThinU | Eigen::ComputeThinV);
    if (svd.info() != Eigen::Success) return core::Error("ridge: the singular value decomposition failed");
    XSVD = ThinSvd{svd.matrixU(), svd.singularValues(), svd.matrixV()};
  }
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
  const Eigen::VectorXd scaled = XSVD->V * (d.asDiagonal() * (XSVD->U.transpose() * Y));
  return scaled.cwiseQuotient(Scales);
}

core::Status RidgeRegression::Regress() {
  RETURN_IF_ERROR(Decompose());
  D = ShrinkFactors(XSVD->singular, L2Penalty).asDiagonal();
  Coefficients = Solve(L2Penalty);
  return core::Status::Ok();
}

}  // namespace ridgereg
