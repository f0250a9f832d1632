// The least-squares model file: the coefficients as decimal text separated by
// "," (intercept first, no blanks, no brackets), sealed with the model
// passphrase. Numbers are written in their shortest round-trip form.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace linearregression {

// The plain text of a coefficient list: "1,0.5,2".
std::string CoefficientText(const std::vector<double>& coefficients);

// Seals the coefficient text into path. An empty list is refused (no
// prediction could be made from it); a sealing failure returns
// "Error: encrypting - Linearregression".
core::Status WriteModel(const std::string& path, const std::vector<double>& coefficients,
                        const std::string& passphrase);

// Opens the coefficients sealed in path. Each piece between commas is read as
// a number, one that does not read counting as 0. Fails (with a WARN line) on
// an empty path, a file that cannot be read, and a file that opens to nothing
// (damaged, or sealed with another passphrase).
core::Result<std::vector<double>> ReadModel(const std::string& path, const std::string& passphrase);

// c0 + sum of c(i) * x(i-1) over the given values; coefficients beyond the
// values are not used. Fails when there are more values than input
// coefficients.
core::Result<double> PredictWithCoefficients(const std::vector<double>& coefficients,
                                             const std::vector<double>& values);

}  // namespace linearregression
