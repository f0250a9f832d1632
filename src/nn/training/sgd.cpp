#include "nn/training/sgd.h"

namespace cortex::training {

void Solver::Apply(std::span<double> weights, std::span<const double> gradients, int iteration, size_t first) {
  for (size_t i = 0; i < weights.size(); ++i) weights[i] += Update(weights[i], gradients[i], iteration, first + i);
}

double SGD::Update(double /*value*/, double gradient, int iteration, size_t idx) {
  if (idx >= moments_.size()) moments_.resize(idx + 1, 0.0);
  const double rate = Rate(iteration);
  double& moment = moments_[idx];
  moment = settings_.momentum * moment - rate * gradient;
  if (settings_.nesterov) moment = settings_.momentum * moment - rate * gradient;
  return moment;
}

void SGD::Apply(std::span<double> weights, std::span<const double> gradients, int iteration, size_t first) {
  if (first + weights.size() > moments_.size()) moments_.resize(first + weights.size(), 0.0);
  const double rate = Rate(iteration);
  const double momentum = settings_.momentum;
  double* moments = moments_.data() + first;
  if (settings_.nesterov) {
    for (size_t i = 0; i < weights.size(); ++i) {
      const double once = momentum * moments[i] - rate * gradients[i];
      moments[i] = momentum * once - rate * gradients[i];
      weights[i] += moments[i];
    }
  } else {
    for (size_t i = 0; i < weights.size(); ++i) {
      moments[i] = momentum * moments[i] - rate * gradients[i];
      weights[i] += moments[i];
    }
  }
}

}  // namespace cortex::training
