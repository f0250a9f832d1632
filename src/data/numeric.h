// Small numeric helpers shared by the model families.
#pragma once

#include <vector>

#include "data/row_matrix.h"

namespace algoutils {

// Population standard deviation (dividing by n); 0 for an empty list.
double GetStd(const std::vector<double>& Y);

// num rounded to precision decimal places, halves away from zero
// (ToFixed(-1.25, 1) == -1.3, ToFixed(2.5, 0) == 3).
double ToFixed(double num, int precision);

// Scales each row of x in place to unit Euclidean length and returns x; an
// element that does not come out finite (a row of zeros) becomes 0.
std::vector<std::vector<double>>& Normalize(std::vector<std::vector<double>>& x);
base::RowMatrix& Normalize(base::RowMatrix& x);

}  // namespace algoutils
