/*
 * Builds a fully connected network and runs inputs through it. NewNeural fills in defaults, checks
 * the size, reserves one block for all synapses and then wires the neurons to places in that
 * block. Forward pushes values along the synapses, leaving its intermediate results in them and in
 * the neurons, whereas Evaluate follows the same arithmetic with local buffers only. In both, a
 * softmax is applied after the layer's values have been passed on, so it affects the reported
 * values and not the next layer's input.
 */
#include "nn/cortex/neural.h"

#include <fmt/printf.h>

#include "core/numtext.h"

namespace cortex {
namespace {

// The mode fixes the output layer's activation; only modes without a rule of their own fall back
// to the one used by the other layers.
ActivationType OutputActivation(const cortex::Config& config) {
  switch (config.Mode) {
    case ModeMultiClass:
      return ActivationSoftmax;
    case ModeRegression:
      return ActivationLinear;
    case ModeBinary:
    case ModeMultiLabel:
      return ActivationSigmoid;
    default:
      return config.Activation;
  }
}

LossType DefaultLoss(cortex::Mode mode) {
  switch (mode) {
    case ModeMultiClass:
    case ModeMultiLabel:
      return LossCrossEntropy;
    case ModeBinary:
      return LossBinaryCrossEntropy;
    default:
      return LossMeanSquared;
  }
}

// Must run before OutputActivation, which may return config.Activation: ActivationNone left in
// place would make that layer linear instead of sigmoid. It also ensures the initialiser can be
// called, as calling an empty std::function throws.
void FillDefaults(cortex::Config& config) {
  if (!config.Weight) config.Weight = NewUniform(0.5, 0);
  if (config.Activation == ActivationNone) config.Activation = ActivationSigmoid;
  if (config.Loss == LossNone) config.Loss = DefaultLoss(config.Mode);
}

// Counts the synapses the configuration asks for, refusing shapes that
// cannot be built.
core::Result<size_t> CountWeights(const cortex::Config& config) {
  if (config.Inputs < 1) return core::Error(fmt::sprintf("network needs at least one input, got %d", config.Inputs));
  if (config.Layout.empty()) return core::Error("network needs at least one layer");
  size_t total = 0;
  size_t previous = static_cast<size_t>(config.Inputs);
  for (size_t l = 0; l < config.Layout.size(); ++l) {
    if (config.Layout[l] < 1) {
      return core::Error(fmt::sprintf("network layer %d needs at least one neuron, got %d", l, config.Layout[l]));
    }
    const size_t neurons = static_cast<size_t>(config.Layout[l]);
    const size_t incoming = previous + (LayerHasBias(config, l) ? 1 : 0);
    // The tests run in this order so that the product cannot overflow: it is computed only once
    // the division has shown it to be within the limit. The divisor is at least 1 because inputs
    // and earlier layers were checked. For 20000 incoming and 10000 neurons, 100000000 / 20000 =
    // 5000 is below 10000, so the layer is refused.
    if (incoming > kMaxWeights || neurons > kMaxWeights / incoming || total + neurons * incoming > kMaxWeights) {
      return core::Error(fmt::sprintf("network too large: more than %d weights", kMaxWeights));
    }
    total += neurons * incoming;
    previous = neurons;
  }
  return total;
}

}  // namespace

// Relies on all incoming synapses having been fired in this pass; otherwise the sum mixes in
// outputs of an earlier one.
void Neuron::Fire() {
  double sum = 0;
  for (const Synapse* s : In) sum += s->Out;
  Value = Activate(A, sum);
  for (Synapse* s : Out) s->Fire(Value);
}

// The neurons have already passed their linear values to the next layer when the softmax runs, so
// only their Value fields are normalised.
void Layer::Fire() {
  for (Neuron& n : Neurons) n.Fire();
  if (A != ActivationSoftmax) return;
  std::vector<double> values;
  values.reserve(Neurons.size());
  for (const Neuron& n : Neurons) values.push_back(n.Value);
  values = Softmax(values);
  for (size_t i = 0; i < Neurons.size(); ++i) Neurons[i].Value = values[i];
}

std::string Layer::String() const {
  std::string text = "{A:" + std::to_string(static_cast<int>(A)) + " Weights:[";
  for (size_t n = 0; n < Neurons.size(); ++n) {
    if (n > 0) text += ' ';
    text += '[';
    for (size_t s = 0; s < Neurons[n].In.size(); ++s) {
      if (s > 0) text += ' ';
      text += core::FormatV(Neurons[n].In[s]->Weight);
    }
    text += ']';
  }
  return text + "]}";
}

// The single rule for where biases exist. Counting, wiring and the check of a stored dump all use
// it, and their synapse counts must agree.
bool LayerHasBias(const cortex::Config& config, size_t l) {
  if (!config.Bias) return false;
  // Adding 1 to l rather than subtracting 1 from the size avoids wrapping around for an empty
  // layout.
  const bool output_layer = l + 1 == config.Layout.size();
  return !(output_layer && config.Mode == ModeRegression);
}

core::Result<Neural> NewNeural(cortex::Config config) {
  FillDefaults(config);
  ASSIGN_OR_RETURN(size_t weights, CountWeights(config));

  Neural net;
  const ActivationType output = OutputActivation(config);
  net.Layers.resize(config.Layout.size());
  for (size_t l = 0; l < net.Layers.size(); ++l) {
    Layer& layer = net.Layers[l];
    layer.A = l + 1 == net.Layers.size() ? output : config.Activation;
    layer.Neurons.resize(static_cast<size_t>(config.Layout[l]));
    for (Neuron& n : layer.Neurons) n.A = layer.A;
  }

  // Each neuron's incoming synapses sit side by side in synapses_, in the
  // order the forward pass and the trainer walk them; the weights are still
  // drawn in the order connections are made.
  net.synapses_.resize(weights);
  std::vector<std::vector<Synapse*>> first_in(net.Layers.size());  // per neuron, its first incoming synapse
  size_t next = 0;
  for (size_t l = 0; l < net.Layers.size(); ++l) {
    // Must equal the count CountWeights used, or the ranges would not fill the block exactly. With
    // 2 inputs, layout {3, 1} and biases outside regression mode, the first layer's neurons start
    // at 0, 3 and 6, the output neuron at 9, and the total is 13.
    const size_t incoming = (l == 0 ? static_cast<size_t>(config.Inputs) : net.Layers[l - 1].Neurons.size()) +
                            (LayerHasBias(config, l) ? 1 : 0);
    for (size_t k = 0; k < net.Layers[l].Neurons.size(); ++k) {
      first_in[l].push_back(&net.synapses_[next]);
      next += incoming;
    }
  }

  // Full connection between neighbouring layers, in neuron order.
  for (size_t l = 0; l + 1 < net.Layers.size(); ++l) {
    for (size_t j = 0; j < net.Layers[l].Neurons.size(); ++j) {
      for (size_t k = 0; k < net.Layers[l + 1].Neurons.size(); ++k) {
        // Place j in neuron k's range belongs to the connection from neuron j, so the order of In
        // matches the previous layer's neuron order.
        Synapse* s = first_in[l + 1][k] + j;
        // Drawn source neuron by source neuron, which is not the order in memory. Reordering these
        // loops, or moving the input and bias loops ahead of them, would give different weights
        // from the same random state.
        s->Weight = config.Weight();
        net.Layers[l].Neurons[j].Out.push_back(s);
        net.Layers[l + 1].Neurons[k].In.push_back(s);
      }
    }
  }
  for (size_t k = 0; k < net.Layers[0].Neurons.size(); ++k) {
    for (int i = 0; i < config.Inputs; ++i) {
      Synapse* s = first_in[0][k] + i;
      s->Weight = config.Weight();
      net.Layers[0].Neurons[k].In.push_back(s);
    }
  }
  // Layers without biases keep an empty entry, so the index still matches the layer.
  net.Biases.resize(net.Layers.size());
  for (size_t l = 0; l < net.Layers.size(); ++l) {
    if (!LayerHasBias(config, l)) continue;
    for (size_t k = 0; k < net.Layers[l].Neurons.size(); ++k) {
      Neuron& n = net.Layers[l].Neurons[k];
      // At this point In holds exactly the ordinary synapses, so its size is the offset of the
      // last place in the range. This loop must therefore follow the two that connect layers and
      // inputs.
      Synapse* s = first_in[l][k] + n.In.size();
      s->Weight = config.Weight();
      s->IsBias = true;
      n.In.push_back(s);
      net.Biases[l].push_back(s);
    }
  }
  net.Config = std::move(config);
  return net;
}

core::Status Neural::CheckInputs(const std::vector<double>& input) const {
  if (input.size() == static_cast<size_t>(Config.Inputs)) return core::Status::Ok();
  return core::Error(
      fmt::sprintf("Invalid input dimension - expected: %d got: %d", Config.Inputs, input.size()));
}

core::Status Neural::Forward(const std::vector<double>& input) {
  RETURN_IF_ERROR(CheckInputs(input));
  for (Neuron& n : Layers.front().Neurons) {
    // The index runs over the inputs only, which leaves out a bias synapse at the end of In.
    for (size_t i = 0; i < input.size(); ++i) n.In[i]->Fire(input[i]);
  }
  // Biases carry their weight unchanged, as 1 · Weight. They must fire before the layers, whose
  // neurons sum them along with the rest.
  for (const std::vector<Synapse*>& biases : Biases) {
    for (Synapse* b : biases) b->Fire(1);
  }
  // Front to back, since firing one layer sets the synapse outputs the next one sums.
  for (Layer& layer : Layers) layer.Fire();
  return core::Status::Ok();
}

std::vector<double> Neural::Predict(const std::vector<double>& input) {
  // If the input has the wrong length, the values returned are those of the last successful pass,
  // or zeros if there was none.
  Forward(input).IgnoreError();
  std::vector<double> out;
  out.reserve(Layers.back().Neurons.size());
  for (const Neuron& n : Layers.back().Neurons) out.push_back(n.Value);
  return out;
}

core::Result<std::vector<double>> Neural::Evaluate(const std::vector<double>& input) const {
  RETURN_IF_ERROR(CheckInputs(input));
  // A neuron's incoming synapses take the previous layer's values (the
  // inputs for the first layer) in order, then the bias; the next layer sees
  // the values before a softmax, as Forward passes them on. Same products and
  // sums in the same order as Forward, so the same results to the bit.
  std::vector<double> fed = input;
  std::vector<double> values;
  for (const Layer& layer : Layers) {
    values.assign(layer.Neurons.size(), 0);
    for (size_t k = 0; k < layer.Neurons.size(); ++k) {
      const Neuron& n = layer.Neurons[k];
      double sum = 0;
      for (size_t i = 0; i < n.In.size(); ++i) {
        const Synapse& s = *n.In[i];
        // For a bias, i is one past the end of fed; testing IsBias first keeps that element from
        // being read.
        const double out = (s.IsBias ? 1.0 : fed[i]) * s.Weight;
        sum += out;
      }
      values[k] = Activate(n.A, sum);
    }
    // The outputs become the next layer's input, and the old buffer is reused after assign resizes
    // it.
    fed.swap(values);
  }
  // Only the last layer needs normalising here, as an earlier softmax would not reach its
  // successor.
  if (Layers.back().A == ActivationSoftmax) return Softmax(fed);
  return fed;
}

std::string Neural::String() const {
  std::string text;
  for (size_t l = 0; l < Layers.size(); ++l) {
    if (l > 0) text += '\n';
    text += Layers[l].String();
  }
  return text;
}

}  // namespace cortex
