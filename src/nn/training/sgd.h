// Solvers turn a weight's gradient into the change added to that weight.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace cortex::training {

class Solver {
 public:
  virtual ~Solver() = default;
  // Prepares per-weight state for size weights.
  virtual void Init(size_t size) = 0;
  // The change to add to weight idx, given its value and gradient in epoch iteration.
  virtual double Update(double value, double gradient, int iteration, size_t idx) = 0;
  // Adds to each weight of a layer its change: weights holds one row per
  // neuron, numbered first, first + 1, … row after row in Update's numbering,
  // and the gradient of weight (r, c) is deltas[r] · inputs[c]. The same
  // results as calling Update for each weight in turn.
  virtual void ApplyLayer(std::span<double> weights, std::span<const double> deltas,
                          std::span<const double> inputs, int iteration, size_t first);
};

struct SGDSettings {
  double lr = 0;
  double decay = 0;
  double momentum = 0;
  bool nesterov = false;
};

// Gradient descent with momentum and a learning rate decaying per epoch:
// rate = lr / (1 + iteration·decay); moment = momentum·moment − rate·gradient,
// applied twice when nesterov is set; the change is the moment.
class SGD : public Solver {
 public:
  explicit SGD(SGDSettings settings) : settings_(settings) {}
  void Init(size_t size) override { moments_.assign(size, 0.0); }
  // An idx beyond the size given to Init grows the moments.
  double Update(double value, double gradient, int iteration, size_t idx) override;
  // One rate for the whole layer, no call per weight.
  void ApplyLayer(std::span<double> weights, std::span<const double> deltas, std::span<const double> inputs,
                  int iteration, size_t first) override;

  const SGDSettings& settings() const { return settings_; }

 private:
  double Rate(int iteration) const { return settings_.lr / (1 + iteration * settings_.decay); }

  SGDSettings settings_;
  std::vector<double> moments_;
};

}  // namespace cortex::training
