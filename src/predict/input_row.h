// Reading the input values of a prediction request. Every family predicts
// rows of numbers; a value read leniently (anything unreadable as 0) would be
// predicted as if the caller had sent 0, so the values are read here, and a
// row that holds anything but finite numbers is refused before any family is
// asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace predict {

// The pieces of text cut at every "," (one more than it holds commas).
std::vector<std::string_view> Pieces(std::string_view text);

// The values of inputdata, separated by ",", in order. Blanks (spaces, tabs)
// around a value do not count. A value that is then not a finite decimal
// number ("abc", an empty value, "nan", "inf", full-width digits) is an error
// naming its position (from 1), its text and, when fieldnames (the record's
// "label,input1,input2,...") names it, the input it stands for.
core::Result<std::vector<double>> ReadInputRow(std::string_view inputdata, std::string_view fieldnames);

// Why one value's text (blanks already taken off) is not a finite decimal
// number with an optional sign: "cannot be read as a number", "is out of
// range" or "is not a finite number"; empty when it is one, with the number in
// *value. ReadInputRow reads each value so.
std::string InputValueProblem(std::string_view text, double* value);

}  // namespace predict
