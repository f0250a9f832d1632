/*
 * Computes a linear model's prediction for one row and the halved mean squared error over many.
 * Both public overloads share one template that checks shapes before it calls Hypothesis, which
 * checks nothing itself.
 */
#include "families/lineargradient/cost.h"

#include <fmt/printf.h>

namespace lineargd {

double Hypothesis(const std::vector<double>& theta, std::span<const double> row) {
  // theta must not be empty. For theta {1, 2, 3} and row {4, 5} the result is 1 + 8 + 15 = 24.
  double h = theta[0];
  for (size_t j = 1; j < theta.size(); ++j) h += theta[j] * row[j - 1];
  return h;
}

namespace {

template <typename Data>
core::Result<double> CostOf(const Data& data, const std::vector<double>& y, const std::vector<double>& theta) {
  // Also keeps the division at the end from dividing by zero.
  if (y.empty() || data.size() != y.size()) {
    return core::Error(fmt::sprintf("ComputeCost: %d rows for %d targets", data.size(), y.size()));
  }
  if (theta.empty()) return core::Error("ComputeCost: no parameters");
  double sum = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i].size() + 1 != theta.size()) {
      return core::Error(fmt::sprintf("ComputeCost: row %d has %d values for %d parameters", i + 1,
                                      data[i].size(), theta.size()));
    }
    const double e = Hypothesis(theta, data[i]) - y[i];
    sum += e * e;
  }
  // Errors of 1 and 2 over two rows give 5 / 4 = 1.25.
  return sum / (2.0 * static_cast<double>(y.size()));
}

}  // namespace

core::Result<double> ComputeCost(const std::vector<std::vector<double>>& data, const std::vector<double>& y,
                                 const std::vector<double>& theta) {
  return CostOf(data, y, theta);
}

core::Result<double> ComputeCost(base::RowsView data, const std::vector<double>& y,
                                 const std::vector<double>& theta) {
  return CostOf(data, y, theta);
}

}  // namespace lineargd
