// A small fully connected feed-forward network. Synapses hold the values of
// the last forward pass, so a network belongs to one thread at a time; it can
// be moved but not copied (neurons point at synapses the network owns).
#pragma once

#include <string>
#include <vector>

#include "core/status.h"
#include "nn/cortex/config.h"

namespace cortex {

struct Synapse {
  double Weight = 0;
  double In = 0;   // last input value
  double Out = 0;  // last weighted output
  bool IsBias = false;

  void Fire(double value) {
    In = value;
    Out = value * Weight;
  }
};

struct Neuron {
  ActivationType A = ActivationNone;
  std::vector<Synapse*> In;   // incoming; a bias synapse comes last
  std::vector<Synapse*> Out;  // outgoing; Out[k] feeds neuron k of the next layer
  double Value = 0;           // last output

  // Sums the incoming outputs, activates, and passes the value on.
  void Fire();
  double DActivate(double y) const { return Derivative(A, y); }
};

struct Layer {
  std::vector<Neuron> Neurons;
  ActivationType A = ActivationNone;

  // Fires every neuron in order; a softmax layer then normalises their values.
  void Fire();
  // The weights of the neurons' incoming synapses, e.g. "{A:1 Weights:[[0.5 -1] [2 0.25]]}".
  std::string String() const;
};

class Neural {
 public:
  Neural(Neural&&) = default;
  Neural& operator=(Neural&&) = default;
  Neural(const Neural&) = delete;
  Neural& operator=(const Neural&) = delete;

  // Runs the inputs through the network. With a number of inputs other than
  // Config.Inputs it fails with "Invalid input dimension - expected: %d got: %d"
  // and changes nothing.
  core::Status Forward(const std::vector<double>& input);
  // Forward (its error ignored), then the output neurons' values.
  std::vector<double> Predict(const std::vector<double>& input);
  // The output neurons' values Forward would leave, computed without touching
  // the network, so any number of threads may evaluate one network at once.
  // Fails as Forward does.
  core::Result<std::vector<double>> Evaluate(const std::vector<double>& input) const;

  // The layers' texts joined by line ends.
  std::string String() const;

  // Number of incoming synapses of all neurons, biases included.
  size_t NumWeights() const { return synapses_.size(); }

  Dump ToDump() const;
  // The Dump as compact JSON; fails when a weight is not finite.
  core::Result<std::string> Marshal() const;

  std::vector<Layer> Layers;
  std::vector<std::vector<Synapse*>> Biases;  // per layer, its bias synapses
  cortex::Config Config;

 private:
  friend core::Result<Neural> NewNeural(cortex::Config config);
  Neural() = default;

  core::Status CheckInputs(const std::vector<double>& input) const;

  // Sized once when the network is built, so it never reallocates and the
  // neurons' pointers stay valid (also across moves).
  std::vector<Synapse> synapses_;
};

// Builds a network, filling the configuration's defaults: the uniform
// initialiser with spread 0.5 and mean 0, sigmoid for ActivationNone, and a
// loss chosen by the mode. Fails for no inputs, an empty layout, a layer
// without neurons, or a network too large to hold.
core::Result<Neural> NewNeural(cortex::Config config);

// Whether layer l of a network with this configuration has bias synapses.
bool LayerHasBias(const cortex::Config& config, size_t l);

// The largest number of weights NewNeural builds.
inline constexpr size_t kMaxWeights = 100'000'000;

}  // namespace cortex
