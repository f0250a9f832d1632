/*
 * Holds stateless arithmetic on doubles; both Normalize overloads pass their rows one at a time to
 * the same template, so the two row layouts are scaled alike.
 */
#include "data/numeric.h"

#include <cmath>

namespace algoutils {

double GetStd(const std::vector<double>& Y) {
  if (Y.empty()) return 0;
  double mean = 0;
  for (double v : Y) mean += v;
  mean /= static_cast<double>(Y.size());
  double squares = 0;
  for (double v : Y) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(Y.size()));
}

double ToFixed(double num, int precision) {
  // The powers of ten a double holds exactly, as std::pow gives them; callers
  // round many values, and the call is most of the cost.
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double scale =
      precision >= 0 && precision <= 22 ? kExactPowers[precision] : std::pow(10.0, precision);
  const double scaled = num * scale;
  // Adding a half with the value's own sign and then cutting the fraction rounds halves outward:
  // 0.125 at precision 2 gives 12.5, then 13, then 0.13.
  return std::trunc(scaled + std::copysign(0.5, scaled)) / scale;
}

namespace {

template <typename Row>
void ScaleToUnitLength(Row&& row) {
  double squares = 0;
  for (double v : row) squares += v * v;
  const double length = std::sqrt(squares);
  for (double& v : row) {
    // A row of zeros has length 0, and 0/0 gives NaN, so the finite check has to follow the
    // division; {3, 4} has length 5 and becomes {0.6, 0.8}.
    v /= length;
    if (!std::isfinite(v)) v = 0;
  }
}

}  // namespace

std::vector<std::vector<double>>& Normalize(std::vector<std::vector<double>>& x) {
  for (auto& row : x) ScaleToUnitLength(row);
  return x;
}

base::RowMatrix& Normalize(base::RowMatrix& x) {
  for (size_t i = 0; i < x.size(); ++i) ScaleToUnitLength(x[i]);
  return x;
}

}  // namespace algoutils
