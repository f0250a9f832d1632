#include "nn/training/sgd.h"

namespace cortex::training {

void Solver::ApplyLayer(std::span<double> weights, std::span<const double> deltas, std::span<const double> inputs,
                        int iteration, size_t first) {
  size_t w = 0;
  for (double delta : deltas) {
    for (double input : inputs) {
      weights[w] += Update(weights[w], delta * input, iteration, first + w);
      ++w;
    }
  }
}

double SGD::Update(double /*value*/, double gradient, int iteration, size_t idx) {
  if (idx >= moments_.size()) moments_.resize(idx + 1, 0.0);
  const double rate = Rate(iteration);
  double& moment = moments_[idx];
  moment = settings_.momentum * moment - rate * gradient;
  if (settings_.nesterov) moment = settings_.momentum * moment - rate * gradient;
  return moment;
}

void SGD::ApplyLayer(std::span<double> weights, std::span<const double> deltas, std::span<const double> inputs,
                     int iteration, size_t first) {
  if (first + weights.size() > moments_.size()) moments_.resize(first + weights.size(), 0.0);
  const double rate = Rate(iteration);
  const double momentum = settings_.momentum;
  const bool nesterov = settings_.nesterov;
  const size_t n = inputs.size();
  for (size_t r = 0; r < deltas.size(); ++r) {
    const double delta = deltas[r];
    double* w = weights.data() + r * n;
    double* moments = moments_.data() + first + r * n;
    for (size_t c = 0; c < n; ++c) {
      const double gradient = delta * inputs[c];
      double moment = momentum * moments[c] - rate * gradient;
      if (nesterov) moment = momentum * moment - rate * gradient;
      moments[c] = moment;
      w[c] += moment;
    }
  }
}

}  // namespace cortex::training
