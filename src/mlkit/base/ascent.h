// Gradient ascent over any model that can report the partial derivatives of
// its objective. The model owns its parameters; the routines replace them in
// place, one full step at a time.
#pragma once

#include <vector>

#include "core/status.h"

namespace base {

// A model whose parameters θ can be fitted by batch gradient ascent.
class Ascendable {
 public:
  virtual ~Ascendable() = default;
  virtual double LearningRate() const = 0;
  // Number of ascent steps; 0 asks for the default of 250.
  virtual int MaxIterations() const = 0;
  virtual std::vector<double>& Theta() = 0;
  virtual const std::vector<std::vector<double>>& Examples() const = 0;
  // Partial derivative of the objective over all examples for parameter j.
  virtual core::Result<double> Dj(int j) const = 0;
};

// A model that can also report the derivative for one example i.
class StochasticAscendable : public Ascendable {
 public:
  virtual core::Result<double> Dij(int i, int j) const = 0;
};

inline constexpr int kDefaultIterations = 250;
inline constexpr const char* kDivergedError =
    "Sorry! Learning diverged. Some value of the parameter vector theta is ±Inf or NaN";

// Repeats MaxIterations times: θj += LearningRate·Dj(j) for every j, all
// derivatives taken at the current θ. Stops with Dj's error, or with
// kDivergedError (θ keeps its last finite values) when a new value is not finite.
core::Status GradientAscent(Ascendable& model);

// The same step per example i, in example order within each iteration, with Dij.
core::Status StochasticGradientAscent(StochasticAscendable& model);

}  // namespace base
