// Weighted Pearson correlation: the weighted covariance of x and y over the
// product of their weighted standard deviations, with weighted means. Without
// weights every pair weighs 1. Lengths must agree (callers check); a constant
// input gives NaN.
#pragma once

#include <vector>

namespace symreg::metrics {

double WeightedPearson(const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>* weights = nullptr);

}  // namespace symreg::metrics
