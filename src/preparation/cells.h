// The cells of a raw CSV file or a raw prediction row: a missing value, a
// number, or text.
#pragma once

#include <string_view>

namespace preparation {

// Whether a cell stands for a missing value: empty, or one of the markers
// "NA", "NaN", "null" and "?" (letter case ignored). Blanks around the cell
// do not count.
bool IsMissingCell(std::string_view cell);

// Reads a cell that is a finite decimal number with an optional sign (blanks
// around it do not count) into *value; false for anything else.
bool ReadNumberCell(std::string_view cell, double* value);

}  // namespace preparation
