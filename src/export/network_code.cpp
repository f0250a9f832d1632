// The network: its layers' weights, neuron by neuron, summed in the order of
// the neuron's incoming synapses (the bias last), then activated.
#include <cmath>

#include "export/model_code.h"
#include "families/neuraltarn/model_file.h"
#include "nn/cortex/neural.h"

namespace modelexport {
namespace {

core::Result<size_t> Activated(Code& code, cortex::ActivationType activation, size_t sum) {
  switch (activation) {
    case cortex::ActivationSigmoid:
      return code.Sigmoid(sum);
    case cortex::ActivationTanh:
      return code.Unary(Op::kTanh, sum);
    case cortex::ActivationReLU:
      // max(x, 0): 0 only when x is below it, so a NaN stays.
      return code.Select(code.Less(sum, code.Const(0)), code.Const(0), sum);
    default:
      return sum;
  }
}

// Exponentials of the values shifted by their largest (the first largest),
// divided by their sum.
std::vector<size_t> Softmax(Code& code, const std::vector<size_t>& values) {
  size_t largest = values.front();
  for (size_t v : values) largest = code.Select(code.Less(largest, v), v, largest);
  std::vector<size_t> out;
  size_t sum = code.Const(0);
  for (size_t v : values) {
    out.push_back(code.Unary(Op::kExp, code.Sub(v, largest)));
    sum = code.Add(sum, out.back());
  }
  for (size_t& v : out) v = code.Div(v, sum);
  return out;
}

}  // namespace

core::Result<Code> NetworkCode(const StoredModelFile& file) {
  ASSIGN_OR_RETURN(const cortex::Neural net, neuraltarn::readModel(file.path, file.passphrase));
  if (static_cast<size_t>(net.Config.Inputs) != file.inputs) {
    return core::Error("the network takes " + std::to_string(net.Config.Inputs) +
                       " inputs, its record names " + std::to_string(file.inputs));
  }
  if (net.Layers.empty() || net.Layers.back().Neurons.empty())
    return core::Error("the network has no outputs");
  Code code;
  std::vector<size_t> fed;
  for (size_t j = 0; j < file.inputs; ++j) fed.push_back(code.Input(j));
  // The classifier learnt rows scaled to unit length (two or more inputs).
  if (file.inputs >= 2) fed = code.UnitLength(fed);
  for (const cortex::Layer& layer : net.Layers) {
    std::vector<size_t> values;
    for (const cortex::Neuron& neuron : layer.Neurons) {
      size_t sum = code.Const(0);
      for (size_t i = 0; i < neuron.In.size(); ++i) {
        const cortex::Synapse& synapse = *neuron.In[i];
        if (!std::isfinite(synapse.Weight))
          return core::Error("the network's weights are not all finite numbers");
        if (!synapse.IsBias && i >= fed.size())
          return core::Error("a neuron has more inputs than its layer is fed");
        const size_t in = synapse.IsBias ? code.Const(1) : fed[i];
        sum = code.Add(sum, code.Mul(in, code.Const(synapse.Weight)));
      }
      ASSIGN_OR_RETURN(const size_t value, Activated(code, neuron.A, sum));
      values.push_back(value);
    }
    fed.swap(values);
  }
  if (net.Layers.back().A == cortex::ActivationSoftmax) fed = Softmax(code, fed);
  // The answer is the first output.
  code.SetResult(fed.front());
  return code;
}

}  // namespace modelexport
