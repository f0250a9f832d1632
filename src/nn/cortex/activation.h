// Activation functions of the network's neurons. Values outside the known
// set behave as the linear activation.
#pragma once

#include <span>
#include <vector>

namespace cortex {

// Stored as integers in model files.
enum ActivationType : int {
  ActivationNone = 0,
  ActivationSigmoid = 1,
  ActivationTanh = 2,
  ActivationReLU = 3,
  ActivationLinear = 4,
  ActivationSoftmax = 5,
};

// The activation's value for the summed input x. A softmax neuron computes
// the linear activation; its layer normalises afterwards.
double Activate(ActivationType a, double x);
// Activate on every value in place (one choice of function for them all).
void ActivateAll(ActivationType a, std::span<double> values);

// The derivative, expressed in the activation's output y.
double Derivative(ActivationType a, double y);

// Exponentials of the values shifted by their largest, divided by their sum.
std::vector<double> Softmax(const std::vector<double>& values);

}  // namespace cortex
