// Batch gradient descent of a linear model's parameters.
#pragma once

#include <vector>

#include "core/status.h"
#include "data/row_matrix.h"

namespace lineargd {

// Runs num_iters descent steps on theta (intercept first, then one weight per
// column of data) and returns it. Every step computes all components from the
// same sums: theta(j) -= alpha / m * sum over rows of (h - y) * x(j-1), with
// x(-1) = 1 and m the number of targets. Writes the rows to standard output
// after "LinearGradient Data=". No rows fail with
// "Lineargradient: Error no data "; rows and targets that differ in number, or
// rows whose width does not match theta, fail as well.
//
// With printCostFunction on, every 20th step records its cost and, for a
// theta of two components, adds the current line to "size_cost_training.png";
// at the end the recorded costs go to "cost.png" (both in the working
// folder). A plot that cannot be drawn or saved is returned as an error.
// The rows are dumped first ("LinearGradient Data=..."), unless dumpData is
// off because the caller dumps them itself.
core::Result<std::vector<double>> LinearGradient(const std::vector<std::vector<double>>& data,
                                                 const std::vector<double>& y, std::vector<double> theta,
                                                 double alpha, int num_iters, bool printCostFunction,
                                                 bool dumpData = true);
core::Result<std::vector<double>> LinearGradient(base::RowsView data, const std::vector<double>& y,
                                                 std::vector<double> theta, double alpha, int num_iters,
                                                 bool printCostFunction, bool dumpData = true);

// The dump LinearGradient opens with.
void DumpLinearGradientData(base::RowsView data);

}  // namespace lineargd
