// Solvers turn a weight's gradient into the change added to that weight.
#pragma once

#include <cstddef>
#include <vector>

namespace cortex::training {

class Solver {
 public:
  virtual ~Solver() = default;
  // Prepares per-weight state for size weights.
  virtual void Init(size_t size) = 0;
  // The change to add to weight idx, given its value and gradient in epoch iteration.
  virtual double Update(double value, double gradient, int iteration, size_t idx) = 0;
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

  const SGDSettings& settings() const { return settings_; }

 private:
  SGDSettings settings_;
  std::vector<double> moments_;
};

}  // namespace cortex::training
