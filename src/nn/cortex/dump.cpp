/*
 * Turns a network into JSON text and back, with Dump as the step between. Writing copies the
 * configuration and weights out of the synapses, then encodes them. Reading goes through two
 * separate checks: ParseDump tests only JSON types and integer ranges, and FromDump tests that the
 * weights fit the layout before it builds a network and overwrites its weights. Both directions
 * rely on the order of a neuron's incoming synapses, so a change to that order in NewNeural would
 * give stored weights a different meaning.
 */
#include "nn/cortex/dump.h"

#include <fmt/printf.h>

#include <cmath>
#include <limits>

#include "core/json.h"

namespace cortex {
namespace {

using core::json::Json;

// Walks the layers as NewNeural will build them, carrying the size of the previous layer along.
// With 2 inputs, layout {3, 1} and biases, the first layer's neurons need 2 + 1 = 3 weights and
// the output neuron 3 + 1 = 4, or 3 in regression mode, where the output layer has no bias.
core::Status CheckShape(const Dump& dump) {
  const cortex::Config& config = dump.Config;
  if (dump.Weights.size() != config.Layout.size()) {
    return core::Error(fmt::sprintf("network dump has weights for %d layers, its layout has %d",
                                    dump.Weights.size(), config.Layout.size()));
  }
  // A negative count is taken as 0, since a plain cast to size_t would make it enormous. Counts
  // below 1 can get past this check with matching empty lists; NewNeural refuses them afterwards.
  size_t previous = config.Inputs < 0 ? 0 : static_cast<size_t>(config.Inputs);
  for (size_t l = 0; l < dump.Weights.size(); ++l) {
    const size_t neurons = config.Layout[l] < 0 ? 0 : static_cast<size_t>(config.Layout[l]);
    if (dump.Weights[l].size() != neurons) {
      return core::Error(fmt::sprintf("network dump layer %d has weights for %d neurons, its layout has %d", l,
                                      dump.Weights[l].size(), config.Layout[l]));
    }
    // LayerHasBias also decides the synapse count in NewNeural, which keeps the two shapes in
    // step.
    const size_t incoming = previous + (LayerHasBias(config, l) ? 1 : 0);
    for (size_t n = 0; n < neurons; ++n) {
      const std::vector<double>& weights = dump.Weights[l][n];
      if (weights.size() != incoming) {
        return core::Error(fmt::sprintf("network dump layer %d neuron %d has %d weights, expected %d", l, n,
                                        weights.size(), incoming));
      }
      for (double w : weights) {
        if (!std::isfinite(w)) return core::Error(fmt::sprintf("network dump layer %d neuron %d has a weight that is not finite", l, n));
      }
    }
    previous = neurons;
  }
  return core::Status::Ok();
}

// Accepts whole-number JSON values that fit an int; a number written as 3.0 is a floating-point
// value and is refused.
core::Result<int> AsInt(const Json& value, const std::string& what) {
  if (!value.is_number_integer()) return core::Error("network dump " + what + " is not an integer");
  // Unsigned values are compared as uint64_t because a huge one would turn negative as int64_t:
  // 18446744073709551615 would read as −1 and pass the range test.
  const bool in_range = value.is_number_unsigned()
                            ? value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                            : value.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                  value.get<int64_t>() <= std::numeric_limits<int>::max();
  if (!in_range) return core::Error("network dump " + what + " is out of range");
  return static_cast<int>(value.get<int64_t>());
}

core::Result<int> ReadInt(const Json& object, const std::string& key) {
  auto it = object.find(key);
  if (it == object.end()) return core::Error("network dump has no Config." + key);
  return AsInt(*it, "Config." + key);
}

// Every field read here is required, and the initialiser stays empty because it has no stored
// form.
core::Result<cortex::Config> ReadConfig(const Json& object) {
  if (!object.is_object()) return core::Error("network dump Config is not an object");
  cortex::Config config;
  ASSIGN_OR_RETURN(config.Inputs, ReadInt(object, "Inputs"));
  auto layout = object.find("Layout");
  if (layout == object.end() || !layout->is_array()) return core::Error("network dump Config.Layout is not a list");
  for (const Json& entry : *layout) {
    ASSIGN_OR_RETURN(int neurons, AsInt(entry, "Config.Layout entry"));
    config.Layout.push_back(neurons);
  }
  ASSIGN_OR_RETURN(int activation, ReadInt(object, "Activation"));
  ASSIGN_OR_RETURN(int mode, ReadInt(object, "Mode"));
  ASSIGN_OR_RETURN(int loss, ReadInt(object, "Loss"));
  // The enums have int as their underlying type, so any int may be cast to them. A number without
  // an enumerator takes the default branch of the switches that use it: linear for an activation,
  // mean squared for a loss.
  config.Activation = static_cast<ActivationType>(activation);
  config.Mode = static_cast<cortex::Mode>(mode);
  config.Loss = static_cast<LossType>(loss);
  auto bias = object.find("Bias");
  if (bias == object.end() || !bias->is_boolean()) return core::Error("network dump Config.Bias is not a boolean");
  config.Bias = bias->get<bool>();
  return config;
}

// Checks the nesting and that the innermost entries are numbers, but not the list lengths, which
// CheckShape compares with the layout later. Integers such as 1 are accepted and converted to
// double.
core::Result<std::vector<std::vector<std::vector<double>>>> ReadWeights(const Json& weights) {
  const char* bad = "network dump Weights is not a list of layers of neurons of numbers";
  if (!weights.is_array()) return core::Error(bad);
  std::vector<std::vector<std::vector<double>>> out;
  out.reserve(weights.size());
  for (const Json& layer : weights) {
    if (!layer.is_array()) return core::Error(bad);
    std::vector<std::vector<double>>& neurons = out.emplace_back();
    neurons.reserve(layer.size());
    for (const Json& neuron : layer) {
      if (!neuron.is_array()) return core::Error(bad);
      std::vector<double>& values = neurons.emplace_back();
      values.reserve(neuron.size());
      for (const Json& w : neuron) {
        if (!w.is_number()) return core::Error(bad);
        values.push_back(w.get<double>());
      }
    }
  }
  return out;
}

}  // namespace

Dump Neural::ToDump() const {
  Dump dump;
  // The network's own configuration already has its defaults filled in, so a network built with
  // ActivationNone is stored with the sigmoid's number.
  dump.Config = Config;
  // A function cannot be written to the stored form, and clearing it here keeps the dump from
  // holding on to whatever the initialiser captured.
  dump.Config.Weight = nullptr;
  dump.Weights.reserve(Layers.size());
  for (const Layer& layer : Layers) {
    std::vector<std::vector<double>>& neurons = dump.Weights.emplace_back();
    for (const Neuron& n : layer.Neurons) {
      std::vector<double>& weights = neurons.emplace_back();
      // The synapses are read in the order of In, the same order FromDump uses to write them back.
      for (const Synapse* s : n.In) weights.push_back(s->Weight);
    }
  }
  return dump;
}

core::Result<std::string> Neural::Marshal() const { return MarshalDump(ToDump()); }

core::Result<std::string> MarshalDump(const Dump& dump) {
  Json config = Json::object();
  config["Inputs"] = dump.Config.Inputs;
  config["Layout"] = dump.Config.Layout;
  config["Activation"] = static_cast<int>(dump.Config.Activation);
  config["Mode"] = static_cast<int>(dump.Config.Mode);
  config["Loss"] = static_cast<int>(dump.Config.Loss);
  config["Bias"] = dump.Config.Bias;
  Json weights = Json::array();
  for (const auto& layer : dump.Weights) {
    Json neurons = Json::array();
    for (const auto& neuron : layer) {
      for (double w : neuron) {
        // JSON has no notation for infinities or NaN, so such a weight must stop the encoding;
        // CheckShape would refuse it on reading too.
        if (!std::isfinite(w)) return core::Error("network holds a weight that is ±Inf or NaN");
      }
      neurons.push_back(neuron);
    }
    weights.push_back(std::move(neurons));
  }
  Json document = Json::object();
  document["Config"] = std::move(config);
  document["Weights"] = std::move(weights);
  return core::json::Marshal(document);
}

core::Result<Dump> ParseDump(std::string_view text) {
  Json parsed;
  // The parser reports bad text by throwing; the exception is turned into an error here so that
  // callers have only the returned result to test. The later conversions each follow a type test.
  try {
    parsed = Json::parse(text);
  } catch (const Json::exception& e) {
    return core::Error(std::string("network dump is not valid JSON: ") + e.what());
  }
  if (!parsed.is_object()) return core::Error("network dump is not a JSON object");
  auto config = parsed.find("Config");
  if (config == parsed.end()) return core::Error("network dump has no Config");
  auto weights = parsed.find("Weights");
  if (weights == parsed.end()) return core::Error("network dump has no Weights");
  Dump dump;
  ASSIGN_OR_RETURN(dump.Config, ReadConfig(*config));
  ASSIGN_OR_RETURN(dump.Weights, ReadWeights(*weights));
  return dump;
}

core::Result<Neural> FromDump(const Dump& dump) {
  // Checking the shape against the stored weights first keeps a damaged
  // layout from asking for a network larger than the file could describe.
  RETURN_IF_ERROR(CheckShape(dump));
  cortex::Config config = dump.Config;
  // An empty initialiser makes NewNeural use its default. Building therefore still draws one
  // random number per weight and moves the process-wide source on, although all the drawn weights
  // are replaced below.
  config.Weight = nullptr;
  ASSIGN_OR_RETURN(Neural net, NewNeural(std::move(config)));
  for (size_t l = 0; l < net.Layers.size(); ++l) {
    for (size_t n = 0; n < net.Layers[l].Neurons.size(); ++n) {
      const std::vector<Synapse*>& in = net.Layers[l].Neurons[n].In;
      // The indices need no further test: CheckShape compared the dump with the same layout and
      // bias rule, and filling the defaults changes neither the layout, the mode nor the bias
      // flag.
      for (size_t s = 0; s < in.size(); ++s) in[s]->Weight = dump.Weights[l][n][s];
    }
  }
  return net;
}

core::Result<Neural> Unmarshal(std::string_view text) {
  ASSIGN_OR_RETURN(Dump dump, ParseDump(text));
  return FromDump(dump);
}

}  // namespace cortex
