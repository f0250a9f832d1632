// The objective minimised by the gradient-descent learner.
#pragma once

#include <span>
#include <vector>

#include "core/status.h"
#include "data/row_matrix.h"

namespace lineargd {

// Hypothesis of one row: theta0 + sum of theta(j) * x(j-1). The row must hold
// theta.size() - 1 values.
double Hypothesis(const std::vector<double>& theta, std::span<const double> row);

// Sum over rows of (h - y)^2 / (2m), m the number of targets. Fails when there
// are no targets, when rows and targets differ in number, or when a row's
// width does not match theta.
core::Result<double> ComputeCost(const std::vector<std::vector<double>>& data, const std::vector<double>& y,
                                 const std::vector<double>& theta);
core::Result<double> ComputeCost(base::RowsView data, const std::vector<double>& y,
                                 const std::vector<double>& theta);

}  // namespace lineargd
