// Small networks with weights set by hand, shared by the network tests.
#pragma once

#include <vector>

#include "nn/cortex/neural.h"

namespace nntest {

// Sets every incoming synapse weight, layer by layer, neuron by neuron, in order.
inline void SetWeights(cortex::Neural& net, const std::vector<std::vector<std::vector<double>>>& weights) {
  for (size_t l = 0; l < net.Layers.size(); ++l)
    for (size_t n = 0; n < net.Layers[l].Neurons.size(); ++n)
      for (size_t s = 0; s < net.Layers[l].Neurons[n].In.size(); ++s)
        net.Layers[l].Neurons[n].In[s]->Weight = weights[l][n][s];
}

// 2 inputs, a sigmoid layer of 2 with biases, one linear output without bias.
inline cortex::Config TinyRegressionConfig() {
  cortex::Config config;
  config.Inputs = 2;
  config.Layout = {2, 1};
  config.Activation = cortex::ActivationSigmoid;
  config.Mode = cortex::ModeRegression;
  config.Bias = true;
  return config;
}

inline const std::vector<std::vector<std::vector<double>>> kTinyWeights = {{{0.5, -1, 0.25}, {1.5, 2, -0.5}},
                                                                           {{2, -1}}};

}  // namespace nntest
