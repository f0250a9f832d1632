// Smooth test problems shared by the search's tests.
#pragma once

#include <cmath>
#include <vector>

namespace numopttest {

// Minimum 0 at x_i = i / 2.
inline double Sphere(const std::vector<double>& x) {
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) sum += (x[i] - 0.5 * static_cast<double>(i)) * (x[i] - 0.5 * static_cast<double>(i));
  return sum;
}

// Minimum 0 at x_i = 1, along a curved valley.
inline double Rosenbrock(const std::vector<double>& x) {
  double sum = 0;
  for (size_t i = 0; i + 1 < x.size(); ++i) {
    const double a = x[i + 1] - x[i] * x[i];
    const double b = 1 - x[i];
    sum += 100 * a * a + b * b;
  }
  return sum;
}

// A badly scaled ellipsoid: needs the covariance to learn the axes.
inline double Ellipsoid(const std::vector<double>& x) {
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += std::pow(1e4, static_cast<double>(i) / static_cast<double>(x.size() - 1)) * (x[i] - 1) * (x[i] - 1);
  }
  return sum;
}

}  // namespace numopttest
