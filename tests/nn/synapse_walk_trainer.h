// Online back-propagation walking the network's own synapses: the trainer's
// arithmetic written out the plain way, one synapse at a time. The tests hold
// the trainer to it bit for bit and the network benchmark times the two side
// by side.
#pragma once

#include <vector>

#include "nn/cortex/loss.h"
#include "nn/cortex/neural.h"
#include "nn/training/examples.h"
#include "nn/training/sgd.h"

namespace nntest {

inline void SynapseWalkTrain(cortex::Neural& net, const cortex::training::Examples& examples,
                             cortex::training::Solver& solver, int iterations) {
  using namespace cortex;
  std::vector<std::vector<double>> deltas(net.Layers.size());
  for (size_t l = 0; l < net.Layers.size(); ++l) deltas[l].assign(net.Layers[l].Neurons.size(), 0.0);
  solver.Init(net.NumWeights());
  training::Examples order = examples;
  const size_t last = net.Layers.size() - 1;
  for (int i = 1; i <= iterations; ++i) {
    training::Shuffle(order);
    for (const training::Example& e : order) {
      net.Forward(e.Input).IgnoreError();
      for (size_t k = 0; k < net.Layers[last].Neurons.size(); ++k) {
        const Neuron& n = net.Layers[last].Neurons[k];
        deltas[last][k] = LossDf(net.Config.Loss, n.Value, e.Response[k], n.DActivate(n.Value));
      }
      for (size_t l = last; l-- > 0;) {
        for (size_t j = 0; j < net.Layers[l].Neurons.size(); ++j) {
          const Neuron& n = net.Layers[l].Neurons[j];
          double sum = 0;
          for (size_t k = 0; k < n.Out.size(); ++k) sum += n.Out[k]->Weight * deltas[l + 1][k];
          deltas[l][j] = n.DActivate(n.Value) * sum;
        }
      }
      size_t idx = 0;
      for (size_t l = 0; l < net.Layers.size(); ++l) {
        for (size_t j = 0; j < net.Layers[l].Neurons.size(); ++j) {
          for (Synapse* s : net.Layers[l].Neurons[j].In) {
            s->Weight += solver.Update(s->Weight, deltas[l][j] * s->In, i, idx);
            ++idx;
          }
        }
      }
    }
  }
}

}  // namespace nntest
