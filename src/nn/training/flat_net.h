// A network's weights copied into one contiguous row per neuron, for the
// trainer's per-example passes. The arithmetic is the network's own, term by
// term in the same order (a neuron's inputs in synapse order, its bias last;
// a hidden neuron's delta summed over the next layer's neurons in order), so
// training on the copy gives bit for bit the weights that walking the
// network's synapses gives; it only leaves out the pointer chasing and the
// per-synapse bookkeeping of the forward pass.
#pragma once

#include <span>
#include <vector>

#include "nn/cortex/neural.h"

namespace cortex::training {

class FlatNet {
 public:
  explicit FlatNet(const Neural& net);

  // Runs one example's inputs (of the network's input count) forwards.
  void Forward(std::span<const double> input);
  // Every neuron's delta for the ideal outputs, from the last forward pass.
  void ComputeDeltas(std::span<const double> ideal);
  size_t NumLayers() const { return layers_.size(); }
  // Layer l's weights, one row per neuron; its neurons' deltas; what it saw
  // in the last forward pass (a weight's gradient is delta · input).
  std::span<double> Weights(size_t l) { return layers_[l].weights; }
  std::span<const double> Deltas(size_t l) const { return layers_[l].deltas; }
  std::span<const double> Inputs(size_t l) const { return inputs_[l]; }

  // Writes the weights back into the network's synapses.
  void CopyTo(Neural& net) const;

 private:
  struct FlatLayer {
    ActivationType a = ActivationNone;
    size_t neurons = 0;
    size_t incoming = 0;          // inputs plus the bias, when there is one
    std::vector<double> weights;  // neurons × incoming, a neuron's row in synapse order
    std::vector<double> deltas;   // per neuron
    std::vector<double> softmax;  // a softmax layer's normalised outputs
  };

  // Layer l's outputs as the network reports them.
  const double* Values(size_t l) const;

  LossType loss_;
  std::vector<FlatLayer> layers_;
  // inputs_[l] is what layer l sees (a trailing 1 for its bias);
  // inputs_[l + 1] starts with layer l's outputs; the last holds the network's outputs.
  std::vector<std::vector<double>> inputs_;
};

}  // namespace cortex::training
