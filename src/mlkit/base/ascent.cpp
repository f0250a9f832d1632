/*
 * Fits a model's parameters by repeated steps along the derivatives it reports. Both routines
 * share Step and differ in the derivative they pass: Dj over all examples, or Dij for one. The
 * first error ends the run, and θ keeps the result of the last completed step.
 */
#include "mlkit/base/ascent.h"

#include <cmath>
#include <cstddef>
#include <functional>

namespace base {
namespace {

int IterationCount(const Ascendable& model) {
  const int iterations = model.MaxIterations();
  // Only 0 selects the default; a negative count runs no step and still returns Ok.
  return iterations == 0 ? kDefaultIterations : iterations;
}

// One simultaneous update of θ from the derivatives given by derivative(j).
core::Status Step(Ascendable& model, const std::function<core::Result<double>(int)>& derivative) {
  std::vector<double>& theta = model.Theta();
  // New values are collected apart because derivative reads the model's current θ; writing in
  // place would let parameter 1 see the already moved parameter 0.
  std::vector<double> next(theta.size());
  for (size_t j = 0; j < theta.size(); ++j) {
    core::Result<double> d = derivative(static_cast<int>(j));
    if (!d.ok()) return d.status();
    next[j] = theta[j] + model.LearningRate() * d.value();
    // Infinite and NaN values are the only doubles that are not finite.
    if (!std::isfinite(next[j])) return core::Error(kDivergedError);
  }
  theta = std::move(next);
  return core::Status::Ok();
}

}  // namespace

core::Status GradientAscent(Ascendable& model) {
  const int iterations = IterationCount(model);
  for (int iter = 0; iter < iterations; ++iter) {
    RETURN_IF_ERROR(Step(model, [&model](int j) { return model.Dj(j); }));
  }
  return core::Status::Ok();
}

core::Status StochasticGradientAscent(StochasticAscendable& model) {
  const int iterations = IterationCount(model);
  const int examples = static_cast<int>(model.Examples().size());
  for (int iter = 0; iter < iterations; ++iter) {
    for (int i = 0; i < examples; ++i) {
      RETURN_IF_ERROR(Step(model, [&model, i](int j) { return model.Dij(i, j); }));
    }
  }
  return core::Status::Ok();
}

}  // namespace base
