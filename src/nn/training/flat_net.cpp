#include "nn/training/flat_net.h"

namespace cortex::training {

FlatNet::FlatNet(const Neural& net) : loss_(net.Config.Loss) {
  layers_.resize(net.Layers.size());
  inputs_.resize(net.Layers.size() + 1);
  for (size_t l = 0; l < net.Layers.size(); ++l) {
    const Layer& layer = net.Layers[l];
    FlatLayer& flat = layers_[l];
    flat.a = layer.A;
    flat.neurons = layer.Neurons.size();
    flat.incoming = layer.Neurons.front().In.size();
    flat.weights.reserve(flat.neurons * flat.incoming);
    for (const Neuron& n : layer.Neurons) {
      for (const Synapse* s : n.In) flat.weights.push_back(s->Weight);
    }
    flat.deltas.assign(flat.neurons, 0.0);
    // A bias synapse always reads 1.
    inputs_[l].assign(flat.incoming, 1.0);
  }
  inputs_.back().assign(layers_.back().neurons, 0.0);
}

void FlatNet::Forward(std::span<const double> input) {
  std::copy(input.begin(), input.end(), inputs_[0].begin());
  for (size_t l = 0; l < layers_.size(); ++l) {
    const FlatLayer& layer = layers_[l];
    const double* in = inputs_[l].data();
    double* out = inputs_[l + 1].data();
    for (size_t k = 0; k < layer.neurons; ++k) {
      const double* w = layer.weights.data() + k * layer.incoming;
      double sum = 0;
      for (size_t i = 0; i < layer.incoming; ++i) sum += in[i] * w[i];
      out[k] = Activate(layer.a, sum);
    }
    if (layer.a == ActivationSoftmax) {
      // The next layer has seen the values before normalising, as in the network.
      layers_[l].softmax = Softmax(std::vector<double>(out, out + layer.neurons));
      if (l + 1 == layers_.size()) std::copy(layers_[l].softmax.begin(), layers_[l].softmax.end(), out);
    }
  }
}

const double* FlatNet::Values(size_t l) const {
  return layers_[l].a == ActivationSoftmax ? layers_[l].softmax.data() : inputs_[l + 1].data();
}

void FlatNet::ComputeDeltas(std::span<const double> ideal) {
  const size_t last = layers_.size() - 1;
  {
    FlatLayer& layer = layers_[last];
    const double* values = Values(last);
    for (size_t k = 0; k < layer.neurons; ++k) {
      layer.deltas[k] = LossDf(loss_, values[k], ideal[k], Derivative(layer.a, values[k]));
    }
  }
  for (size_t l = last; l-- > 0;) {
    FlatLayer& layer = layers_[l];
    const FlatLayer& next = layers_[l + 1];
    const double* values = Values(l);
    for (size_t j = 0; j < layer.neurons; ++j) {
      double sum = 0;
      for (size_t k = 0; k < next.neurons; ++k) sum += next.weights[k * next.incoming + j] * next.deltas[k];
      layer.deltas[j] = Derivative(layer.a, values[j]) * sum;
    }
  }
}

void FlatNet::Gradients(size_t l, std::vector<double>& gradients) const {
  const FlatLayer& layer = layers_[l];
  const double* in = inputs_[l].data();
  gradients.resize(layer.weights.size());
  double* g = gradients.data();
  for (size_t k = 0; k < layer.neurons; ++k) {
    const double delta = layer.deltas[k];
    for (size_t i = 0; i < layer.incoming; ++i) g[k * layer.incoming + i] = delta * in[i];
  }
}

void FlatNet::CopyTo(Neural& net) const {
  for (size_t l = 0; l < layers_.size(); ++l) {
    const double* w = layers_[l].weights.data();
    for (Neuron& n : net.Layers[l].Neurons) {
      for (Synapse* s : n.In) s->Weight = *w++;
    }
  }
}

}  // namespace cortex::training
