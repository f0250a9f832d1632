// The inputs' names from a record's "Fieldnames" (the row label column first,
// then the inputs), as the console shows them beside coefficients and formulas.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace opsview {

// The names after the row label column; empty when fieldnames is empty.
std::vector<std::string> InputNamesOf(const std::string& fieldnames);

// The names of count inputs: inputs when it holds exactly that many, else
// "x1" .. "x<count>".
std::vector<std::string> InputNames(const std::vector<std::string>& inputs, size_t count);

}  // namespace opsview
