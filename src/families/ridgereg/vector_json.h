// The text form of a ridge coefficient vector: {"rows":n,"data":[c1,...,cn]}.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace ridgereg {

// Compact JSON of the vector. Fails when a coefficient is not finite (JSON has
// no such number).
core::Result<std::string> MarshalText(const std::vector<double>& coefficients);

// The coefficients of a JSON object's "data" list ("rows" is not used). Fails
// on text that is not a JSON object and on a "data" member that is missing or
// not a list of numbers; an empty list gives no coefficients.
core::Result<std::vector<double>> UnmarshalText(const std::string& text);

}  // namespace ridgereg
