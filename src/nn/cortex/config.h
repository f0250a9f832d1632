// A network's configuration and its stored form.
#pragma once

#include <vector>

#include "nn/cortex/activation.h"
#include "nn/cortex/initializer.h"
#include "nn/cortex/loss.h"

namespace cortex {

// Stored as integers in model files.
enum Mode : int {
  ModeDefault = 0,
  ModeMultiClass = 1,
  ModeRegression = 2,
  ModeBinary = 3,
  ModeMultiLabel = 4,
};

struct Config {
  int Inputs = 0;            // number of input values
  std::vector<int> Layout;   // neurons per layer, input layer first, output layer last
  ActivationType Activation = ActivationNone;  // all layers but the output layer
  cortex::Mode Mode = ModeDefault;
  WeightInitializer Weight;  // never stored; empty means the default initialiser
  LossType Loss = LossNone;
  bool Bias = false;         // give neurons a bias synapse
};

// The stored network: its configuration (without the initialiser) and, per
// layer, per neuron, the weights of the neuron's incoming synapses in order,
// a bias weight last.
struct Dump {
  cortex::Config Config;
  std::vector<std::vector<std::vector<double>>> Weights;
};

}  // namespace cortex
