#include "train/regression_families.h"

namespace train {

const RegressionFamily* RegressionFamilies() {
  static const RegressionFamily families[kRegressionFamilies] = {
      {"lineargradient", "Linear Gradient", nullptr},
      {"linearregression", "Linear Regression", nullptr},
      {"SYMREG", "Gradient Program", nullptr},
      {"XGB", "Gradient Boosting", nullptr},
      {"Ridge Regressions", "Ridge Regression", nullptr},
  };
  return families;
}

}  // namespace train
