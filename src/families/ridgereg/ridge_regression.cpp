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

core::Status RidgeRegression::Regress() {
  if (X.rows() == 0 || X.cols() == 0) return core::Error("ridge: the training matrix is empty");
  if (Y.size() != X.rows()) {
    return core::Error(fmt::sprintf("ridge: %d targets for %d training rows", Y.size(), X.rows()));
  }
  Scales = ColumnScales(X);
  XScaled = X * Scales.cwiseInverse().asDiagonal();

  if (!XSVD) {
    Eigen::BDCSVD<Eigen::MatrixXd> svd(XScaled, Eigen::ComputeThinU | Eigen::ComputeThinV);
    if (svd.info() != Eigen::Success) return core::Error("ridge: the singular value decomposition failed");
    XSVD = ThinSvd{svd.matrixU(), svd.singularValues(), svd.matrixV()};
  }

  Eigen::VectorXd d(XSVD->singular.size());
  for (Eigen::Index i = 0; i < d.size(); ++i) d(i) = ShrinkFactor(XSVD->singular(i), L2Penalty);
  D = d.asDiagonal();
  const Eigen::VectorXd scaled = XSVD->V * (d.asDiagonal() * (XSVD->U.transpose() * Y));
  Coefficients = scaled.cwiseQuotient(Scales);
  return core::Status::Ok();
}

}  // namespace ridgereg
