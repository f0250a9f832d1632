// Text shared by the model families: the input row of a prediction request,
// the one-line parameter files ("<name>,<value>,mape,<accuracy>") and the
// default text form of value lists printed to standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace familyio {

using Rows = std::vector<std::vector<double>>;

// A decimal number ("2", "-1.5", "+3", "1e-3", "inf", "NaN"), the whole text
// and nothing else; nullopt otherwise.
std::optional<double> ParseNumber(std::string_view text);

// One row of input values sent as text: split at "," with each piece read as
// a number, a piece that does not read counting as 0. "" gives one value 0.
std::vector<double> ReadInputValues(std::string_view text);

// The tuning value and accuracy a family stored after its best training.
struct StoredParams {
  double value = 0;
  double accuracy = 0;
};

// Reads a parameter file up to its first line end. nullopt when the file
// cannot be opened (no earlier training); an error when the line has fewer
// than four fields or field 2 or 4 is not a number.
core::Result<std::optional<StoredParams>> ReadParamFile(const std::string& path);

// Writes "<name>,%.3f,mape,%.3f" without a line end, replacing the file
// atomically; a new file gets 0666 less the file-creation mask.
core::Status WriteParamFile(const std::string& path, std::string_view name, double value, double mape);

// "[1 2.5 3]", numbers in the default text form.
std::string ListText(const std::vector<double>& values);
// "[[1 2] [3 4]]".
std::string RowsText(const Rows& rows);

// Whether every row has exactly width values.
bool AllRowsHaveWidth(const Rows& rows, size_t width);

}  // namespace familyio
