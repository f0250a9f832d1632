#include "nn/training/sgd.h"

namespace cortex::training {

double SGD::Update(double /*value*/, double gradient, int iteration, size_t idx) {
  if (idx >= moments_.size()) moments_.resize(idx + 1, 0.0);
  const double rate = settings_.lr / (1 + iteration * settings_.decay);
  double& moment = moments_[idx];
  moment = settings_.momentum * moment - rate * gradient;
  if (settings_.nesterov) moment = settings_.momentum * moment - rate * gradient;
  return moment;
}

}  // namespace cortex::training
