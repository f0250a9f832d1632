#include "nn/training/sgd.h"

namespace cortex::training {

void Solver::ApplyLayer(std::span<double> weights, std::span<const double> deltas,
                        std::span<const double> inputs, int iteration, size_t first) {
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

namespace {

// One row of weights: gradient = delta · input, each weight's moment stepped
// once or twice (nesterov) and added to it. Separate arrays, so the loop can
// run several weights per instruction without changing any result.
template <bool kNesterov>
void StepRow(double* __restrict w, double* __restrict moments, const double* __restrict inputs, size_t n,
             double delta, double rate, double momentum) {
  for (size_t c = 0; c < n; ++c) {
    const double gradient = delta * inputs[c];
    double moment = momentum * moments[c] - rate * gradient;
    if constexpr (kNesterov) moment = momentum * moment - rate * gradient;
    moments[c] = moment;
    w[c] += moment;
  }
}

// Every row of a layer. Built also for wider vectors, taken where the
// processor has them: the same operations on each weight in the same order
// (no fused multiply-add), so the same results to the bit, more weights per
// instruction.
__attribute__((target_clones("avx2", "default"))) void StepLayer(bool nesterov, double* weights,
                                                                 double* moments, const double* inputs,
                                                                 size_t n, const double* deltas, size_t rows,
                                                                 double rate, double momentum) {
  for (size_t r = 0; r < rows; ++r) {
    if (nesterov) {
      StepRow<true>(weights + r * n, moments + r * n, inputs, n, deltas[r], rate, momentum);
    } else {
      StepRow<false>(weights + r * n, moments + r * n, inputs, n, deltas[r], rate, momentum);
    }
  }
}

}  // namespace

void SGD::ApplyLayer(std::span<double> weights, std::span<const double> deltas,
                     std::span<const double> inputs, int iteration, size_t first) {
  if (first + weights.size() > moments_.size()) moments_.resize(first + weights.size(), 0.0);
  StepLayer(settings_.nesterov, weights.data(), moments_.data() + first, inputs.data(), inputs.size(),
            deltas.data(), deltas.size(), Rate(iteration), settings_.momentum);
}

}  // namespace cortex::training
