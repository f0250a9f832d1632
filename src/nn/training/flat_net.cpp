#include "nn/training/flat_net.h"

#include <algorithm>

namespace cortex::training {
namespace {

// sums[j] += rows[k][j] · factors[k] for k = 0 … count−1 in order, rows
// stride apart. Built also for wider vectors, taken where the processor has
// them: each sum still adds its terms one by one in k order (no fused
// multiply-add), so the same results to the bit.
__attribute__((target_clones("avx2", "default"))) void AddWeightedRows(const double* __restrict rows,
                                                                       size_t stride,
                                                                       const double* __restrict factors,
                                                                       size_t count, double* __restrict sums,
                                                                       size_t n) {
  for (size_t k = 0; k < count; ++k) {
    const double* row = rows + k * stride;
    const double factor = factors[k];
    for (size_t j = 0; j < n; ++j) sums[j] += row[j] * factor;
  }
}

}  // namespace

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
    FlatLayer& layer = layers_[l];
    const double* in = inputs_[l].data();
    double* out = inputs_[l + 1].data();
    const size_t n = layer.incoming;
    // Four neurons at a time: four independent sums, each still adding its
    // terms in synapse order.
    size_t k = 0;
    for (; k + 4 <= layer.neurons; k += 4) {
      const double* w = layer.weights.data() + k * n;
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (size_t i = 0; i < n; ++i) {
        s0 += in[i] * w[i];
        s1 += in[i] * w[n + i];
        s2 += in[i] * w[2 * n + i];
        s3 += in[i] * w[3 * n + i];
      }
      out[k] = s0;
      out[k + 1] = s1;
      out[k + 2] = s2;
      out[k + 3] = s3;
    }
    for (; k < layer.neurons; ++k) {
      const double* w = layer.weights.data() + k * n;
      double sum = 0;
      for (size_t i = 0; i < n; ++i) sum += in[i] * w[i];
      out[k] = sum;
    }
    ActivateAll(layer.a, std::span<double>(out, layer.neurons));
    if (layer.a == ActivationSoftmax) {
      // The next layer has seen the values before normalising, as in the network.
      layer.softmax = Softmax(std::vector<double>(out, out + layer.neurons));
      if (l + 1 == layers_.size()) std::copy(layer.softmax.begin(), layer.softmax.end(), out);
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
    // Each neuron's sum runs over the next layer's neurons in order; walking
    // the next layer's weight rows one after another keeps every sum in that
    // order while the inner loop reads one row straight through.
    double* sums = layer.deltas.data();
    std::fill(sums, sums + layer.neurons, 0.0);
    AddWeightedRows(next.weights.data(), next.incoming, next.deltas.data(), next.neurons, sums,
                    layer.neurons);
    for (size_t j = 0; j < layer.neurons; ++j) sums[j] = Derivative(layer.a, values[j]) * sums[j];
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
