// Loss functions of the trainer: the loss over a set of predictions and its
// derivative for one output neuron.
#pragma once

#include <string>
#include <vector>

namespace cortex {

// Stored as integers in model files.
enum LossType : int {
  LossNone = 0,
  LossCrossEntropy = 1,
  LossBinaryCrossEntropy = 2,
  LossMeanSquared = 3,
};

// "CE", "BinCE", "MSE", or "N/A" for any other value.
std::string String(LossType loss);

// The loss over rows of estimates and ideals (one row per example, of equal
// lengths). 0 for no rows. A loss type outside the known set acts as mean squared.
double LossF(LossType loss, const std::vector<std::vector<double>>& estimates,
             const std::vector<std::vector<double>>& ideals);

// Derivative for one output neuron from its estimate, its ideal and its
// activation's derivative.
double LossDf(LossType loss, double estimate, double ideal, double activation_derivative);

}  // namespace cortex
