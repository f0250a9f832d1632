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
  const double scale = std::pow(10.0, precision);
  const double scaled = num * scale;
  return std::trunc(scaled + std::copysign(0.5, scaled)) / scale;
}

std::vector<std::vector<double>>& Normalize(std::vector<std::vector<double>>& x) {
  for (auto& row : x) {
    double squares = 0;
    for (double v : row) squares += v * v;
    const double length = std::sqrt(squares);
    for (double& v : row) {
      v /= length;
      if (!std::isfinite(v)) v = 0;
    }
  }
  return x;
}

}  // namespace algoutils
