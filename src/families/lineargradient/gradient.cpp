/*
 * Fits a linear model's parameters by batch gradient descent. Both public overloads forward to
 * Descend, which checks the shapes, then in each iteration sums the errors over all rows and only
 * afterwards moves theta. With plotting on, it also samples the cost through ComputeCost and
 * writes pictures, and a failure there ends the descent without returning theta.
 */
#include "families/lineargradient/gradient.h"

#include <fmt/printf.h>

#include "core/console.h"
#include "core/console_dump.h"
#include "families/familyio/familyio.h"
#include "families/lineargradient/cost.h"
#include "families/lineargradient/cost_plot.h"

namespace lineargd {
namespace {

constexpr int kCostEvery = 20;
constexpr char kDataPlotFile[] = "size_cost_training.png";
constexpr char kCostPlotFile[] = "cost.png";

template <typename Data>
core::Result<std::vector<double>> Descend(const Data& data, const std::vector<double>& y, std::vector<double> theta,
                                          double alpha, int num_iters, bool printCostFunction, bool dumpData) {
  // Comes before the checks, so rows that are then rejected are still printed.
  if (dumpData) DumpLinearGradientData(data);
  if (data.empty()) return core::Error("Lineargradient: Error no data ");
  if (data.size() != y.size()) {
    return core::Error(fmt::sprintf("Lineargradient: %d rows for %d targets", data.size(), y.size()));
  }
  // The empty test must stand first, since theta.size() - 1 would wrap around for an empty theta.
  // The width check keeps the unchecked indexing below within each row.
  if (theta.empty() || !familyio::AllRowsHaveWidth(data, theta.size() - 1)) {
    return core::Error(
        fmt::sprintf("Lineargradient: rows must hold %d values", theta.empty() ? 0 : theta.size() - 1));
  }

  LinePlot dataplot{"Data point", "size", "cost", false, {}};
  PlotLine costs{{}, false, true};
  const double step = alpha / static_cast<double>(y.size());
  std::vector<double> sum(theta.size());
  for (int i = 0; i < num_iters; ++i) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (size_t r = 0; r < data.size(); ++r) {
      const std::span<const double> row = data[r];
      // theta stays fixed while the rows are summed, so every error in a pass belongs to the same
      // model.
      const double e = Hypothesis(theta, row) - y[r];
      sum[0] += e;
      for (size_t j = 1; j < theta.size(); ++j) sum[j] += row[j - 1] * e;
    }
    // From theta {0, 0} with rows {1} and {2}, targets 2 and 4 and alpha 0.1, the errors are -2
    // and -4, the sums -6 and -10 and the step 0.05, giving theta {0.3, 0.5}.
    for (size_t j = 0; j < theta.size(); ++j) theta[j] -= step * sum[j];

    if (printCostFunction && i % kCostEvery == 0) {
      // Measured after the update, so the point at i = 0 is the cost after one step. Fifty
      // iterations record i = 0, 20 and 40.
      ASSIGN_OR_RETURN(const double cost, ComputeCost(data, y, theta));
      costs.points.emplace_back(i, cost);
      if (theta.size() == 2) {
        // Two points fix the line: theta {1, 3} runs from (0, 1) to (2, 7). Lines pile up, so each
        // save shows the earlier ones too.
        dataplot.lines.push_back({{{0, theta[0]}, {2, theta[0] + 2 * theta[1]}}, true, false});
        RETURN_IF_ERROR(SavePng(dataplot, kDataPlotFile));
      }
    }
  }

  if (printCostFunction) {
    LinePlot costplot{"cost function Series", "number of iteration", "cost function value)", true, {costs}};
    RETURN_IF_ERROR(SavePng(costplot, kCostPlotFile));
  }
  return theta;
}

}  // namespace

void DumpLinearGradientData(base::RowsView data) { familyio::DumpRows("LinearGradient Data=", data); }

core::Result<std::vector<double>> LinearGradient(const std::vector<std::vector<double>>& data,
                                                 const std::vector<double>& y, std::vector<double> theta,
                                                 double alpha, int num_iters, bool printCostFunction,
                                                 bool dumpData) {
  return Descend(data, y, std::move(theta), alpha, num_iters, printCostFunction, dumpData);
}

core::Result<std::vector<double>> LinearGradient(base::RowsView data, const std::vector<double>& y,
                                                 std::vector<double> theta, double alpha, int num_iters,
                                                 bool printCostFunction, bool dumpData) {
  return Descend(data, y, std::move(theta), alpha, num_iters, printCostFunction, dumpData);
}

}  // namespace lineargd
