/*
 * Computes neuron activations, their derivatives, and the softmax of a whole layer. Activate and
 * Derivative form a pair: the derivative takes the output Activate returned, not the summed input,
 * so the sum need not be kept. Softmax depends on all values of a layer at once, which is why the
 * per-value functions treat that type as linear.
 */
#include "nn/cortex/activation.h"

#include <algorithm>
#include <cmath>

namespace cortex {

double Activate(ActivationType a, double x) {
  switch (a) {
    case ActivationSigmoid:
      return 1.0 / (1.0 + std::exp(-x));
    case ActivationTanh:
      // Equal to (1 − e^(−2x)) / (1 + e^(−2x)), without that form's inf/inf
      // (NaN) for large negative x.
      return std::tanh(x);
    case ActivationReLU:
      return std::max(x, 0.0);
    default:
      return x;
  }
}

// The type is chosen once outside the loops, so no loop decides it again per value; the default
// leaves the values as they are, just as Activate would.
void ActivateAll(ActivationType a, std::span<double> values) {
  switch (a) {
    case ActivationSigmoid:
      for (double& v : values) v = Activate(ActivationSigmoid, v);
      return;
    case ActivationTanh:
      for (double& v : values) v = Activate(ActivationTanh, v);
      return;
    case ActivationReLU:
      for (double& v : values) v = Activate(ActivationReLU, v);
      return;
    default:
      return;
  }
}

double Derivative(ActivationType a, double y) {
  switch (a) {
    // For y = 0.5 the slope is 0.25, the sigmoid's steepest point.
    case ActivationSigmoid:
      return y * (1 - y);
    case ActivationTanh:
      return 1 - y * y;
    case ActivationReLU:
      return y > 0 ? 1.0 : 0.0;
    default:
      return 1.0;
  }
}

std::vector<double> Softmax(const std::vector<double>& values) {
  if (values.empty()) return {};
  const double largest = *std::max_element(values.begin(), values.end());
  std::vector<double> out(values.size());
  double sum = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    // After the shift the largest exponent is 0, so its term is 1 and nothing overflows: {1000,
    // 1000} gives {0.5, 0.5}, where exp(1000) would be infinite.
    out[i] = std::exp(values[i] - largest);
    sum += out[i];
  }
  for (double& v : out) v /= sum;
  return out;
}

}  // namespace cortex
