// The stored form of a logistic model: its parameter list θ as a compact JSON
// array, e.g. [0.5,-1.25,2].
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace linear {

// Fails when a value is not finite (JSON has no form for it).
core::Result<std::string> MarshalTheta(const std::vector<double>& theta);

// Accepts only a non-empty JSON array of numbers.
core::Result<std::vector<double>> UnmarshalTheta(std::string_view text);

}  // namespace linear
