/*
 * Checks that networks are built, wired and evaluated as their configuration says. NewNeural fills
 * in defaults, links the layers and draws the weights; several tests then overwrite those weights
 * through SetWeights so that the outputs can be computed by hand. Forward leaves its intermediate
 * values in the neurons and synapses, and Predict returns the outputs from there, while Evaluate
 * works out the same outputs on a const network. Some tests read that stored state directly, so
 * the order of calls on one network matters.
 */
#include "nn/cortex/neural.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "core/random.h"
#include "net_fixtures.h"

namespace {

using namespace cortex;

double Sigmoid(double x) { return 1 / (1 + std::exp(-x)); }

// Meant for configurations that should succeed, since value() is called whatever the check found.
// The check is EXPECT_TRUE because ASSERT_TRUE contains a plain return and does not compile in a
// function that returns a value.
Neural Build(Config config) {
  core::Result<Neural> net = NewNeural(std::move(config));
  EXPECT_TRUE(net.ok()) << net.message();
  return std::move(net).value();
}

// The weighted sums are 0.25 and 2, so h0 is about 0.562, h1 about 0.881 and the linear output
// about 0.244.
TEST(NeuralTest, ForwardPassOfAHandComputedNet) {
  Neural net = Build(nntest::TinyRegressionConfig());
  nntest::SetWeights(net, nntest::kTinyWeights);
  const std::vector<double> x = {1, 0.5};
  const double h0 = Sigmoid(0.5 * 1 - 1 * 0.5 + 0.25);
  const double h1 = Sigmoid(1.5 * 1 + 2 * 0.5 - 0.5);
  ASSERT_TRUE(net.Forward(x).ok());
  const std::vector<double> out = net.Predict(x);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0], 2 * h0 - 1 * h1, 1e-15);
  EXPECT_NEAR(net.Layers[0].Neurons[1].Value, h1, 1e-15);

  // Synapses remember what passed through them.
  const Neuron& first = net.Layers[0].Neurons[0];
  EXPECT_EQ(first.In[1]->In, 0.5);
  EXPECT_EQ(first.In[1]->Out, -0.5);
  EXPECT_TRUE(first.In[2]->IsBias);
  // The bias comes last in the list and acts as a synapse whose input is a constant 1, so what it
  // passes on equals its weight.
  EXPECT_EQ(first.In[2]->In, 1);
  EXPECT_EQ(first.In[2]->Out, 0.25);
  EXPECT_NEAR(first.Out[0]->Out, 2 * h0, 1e-15);
}

TEST(NeuralTest, LayersAreFullyConnectedInNeuronOrder) {
  Config config = nntest::TinyRegressionConfig();
  config.Layout = {3, 4, 2};
  Neural net = Build(config);
  for (size_t l = 0; l + 1 < net.Layers.size(); ++l) {
    for (size_t j = 0; j < net.Layers[l].Neurons.size(); ++j) {
      const Neuron& from = net.Layers[l].Neurons[j];
      ASSERT_EQ(from.Out.size(), net.Layers[l + 1].Neurons.size());
      // Compares pointers: both neurons must hold the same synapse object, at position k in Out
      // and position j in In. A backward pass that pairs Out[k] with the delta of neuron k, as
      // SynapseWalkTrain does, depends on this order.
      for (size_t k = 0; k < from.Out.size(); ++k) EXPECT_EQ(from.Out[k], net.Layers[l + 1].Neurons[k].In[j]);
    }
  }
  // 2 inputs + bias into 3, 3 + bias into 4, 4 into 2 (regression output has no bias).
  EXPECT_EQ(net.NumWeights(), 3u * 3 + 4 * 4 + 2 * 4);
}

TEST(NeuralTest, ModeDecidesOutputActivationBiasAndDefaultLoss) {
  struct Case {
    Mode mode;
    ActivationType output;
    LossType loss;
    bool output_bias;
  };
  // ModeDefault passes the configured tanh on to the output layer, while the other modes replace
  // it there. The configuration sets no loss, so the one found afterwards was chosen from the
  // mode.
  const Case cases[] = {
      {ModeDefault, ActivationTanh, LossMeanSquared, true},
      {ModeMultiClass, ActivationSoftmax, LossCrossEntropy, true},
      {ModeRegression, ActivationLinear, LossMeanSquared, false},
      {ModeBinary, ActivationSigmoid, LossBinaryCrossEntropy, true},
      {ModeMultiLabel, ActivationSigmoid, LossCrossEntropy, true},
  };
  for (const Case& c : cases) {
    Config config;
    config.Inputs = 3;
    config.Layout = {4, 2};
    config.Activation = ActivationTanh;
    config.Mode = c.mode;
    config.Bias = true;
    Neural net = Build(config);
    EXPECT_EQ(net.Layers[0].A, ActivationTanh) << c.mode;
    EXPECT_EQ(net.Layers[1].A, c.output) << c.mode;
    EXPECT_EQ(net.Config.Loss, c.loss) << c.mode;
    EXPECT_EQ(net.Biases[0].size(), 4u) << c.mode;
    EXPECT_EQ(net.Biases[1].size(), c.output_bias ? 2u : 0u) << c.mode;
    for (const Neuron& n : net.Layers[1].Neurons) {
      EXPECT_EQ(n.In.size(), c.output_bias ? 5u : 4u) << c.mode;
      EXPECT_EQ(n.In.back()->IsBias, c.output_bias) << c.mode;
    }
  }
}

// Activation, mode, bias and initialiser are left unset. Cross-entropy differs from the mean
// squared loss that ModeDefault would pick, so finding it afterwards shows that it was not
// overwritten.
TEST(NeuralTest, DefaultsFillTheConfiguration) {
  core::globalrng::Seed(3);
  Config config;
  config.Inputs = 4;
  config.Layout = {5, 1};
  config.Loss = LossCrossEntropy;  // an explicit loss is kept
  Neural net = Build(config);
  EXPECT_EQ(net.Config.Activation, ActivationSigmoid);
  EXPECT_EQ(net.Layers[1].A, ActivationSigmoid);
  EXPECT_EQ(net.Config.Loss, LossCrossEntropy);
  EXPECT_TRUE(static_cast<bool>(net.Config.Weight));
  EXPECT_TRUE(net.Biases[0].empty());
  for (const Layer& layer : net.Layers)
    for (const Neuron& n : layer.Neurons)
      for (const Synapse* s : n.In) {
        EXPECT_GE(s->Weight, -0.25);
        EXPECT_LT(s->Weight, 0.25);
      }
}

// The initialiser counts up, so finding 1 to 8 once each proves one call per synapse: 2 into the
// output, 4 from the inputs and 2 biases. The order is pinned as well, because with a seeded
// generator another order would give another starting network.
TEST(NeuralTest, InitialiserSuppliesEveryWeight) {
  Config config = nntest::TinyRegressionConfig();
  double next = 0;
  config.Weight = [&next] { return next += 1; };
  Neural net = Build(config);
  std::vector<double> weights;
  for (const Layer& layer : net.Layers)
    for (const Neuron& n : layer.Neurons)
      for (const Synapse* s : n.In) weights.push_back(s->Weight);
  std::sort(weights.begin(), weights.end());
  std::vector<double> expected(net.NumWeights());
  std::iota(expected.begin(), expected.end(), 1.0);
  EXPECT_EQ(weights, expected);

  // Draw order: connections between layers (from-neuron by from-neuron),
  // then the input synapses, then the biases.
  EXPECT_EQ(net.Layers[1].Neurons[0].In[0]->Weight, 1);
  EXPECT_EQ(net.Layers[1].Neurons[0].In[1]->Weight, 2);
  EXPECT_EQ(net.Layers[0].Neurons[0].In[0]->Weight, 3);
  EXPECT_EQ(net.Layers[0].Neurons[0].In[1]->Weight, 4);
  EXPECT_EQ(net.Layers[0].Neurons[1].In[0]->Weight, 5);
  EXPECT_EQ(net.Layers[0].Neurons[1].In[1]->Weight, 6);
  EXPECT_EQ(net.Biases[0][0]->Weight, 7);
  EXPECT_EQ(net.Biases[0][1]->Weight, 8);
}

TEST(NeuralTest, MultiClassOutputIsADistribution) {
  Config config;
  config.Inputs = 3;
  config.Layout = {4, 3};
  config.Mode = ModeMultiClass;
  config.Bias = true;
  config.Weight = NewNormal(1.0, 0.0);
  core::globalrng::Seed(11);
  Neural net = Build(config);
  const std::vector<double> out = net.Predict({0.3, -1.2, 2.0});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), 1.0, 1e-12);
  for (double p : out) EXPECT_GT(p, 0);
}

TEST(NeuralTest, WrongInputCountChangesNothing) {
  Config config = nntest::TinyRegressionConfig();
  config.Inputs = 3;
  Neural net = Build(config);

  core::Status status = net.Forward({1, 2});
  EXPECT_EQ(status.message(), "Invalid input dimension - expected: 3 got: 2");
  // When Forward refuses the input, Predict returns what the output neurons already hold: 0 at
  // first, later the last good result. A caller who must notice the error needs the status of
  // Forward or the result of Evaluate.
  EXPECT_EQ(net.Predict({1, 2}), std::vector<double>{0.0});  // a fresh network's outputs

  const std::vector<double> before = net.Predict({1, 2, 3});
  EXPECT_EQ(net.Predict({4, 5}), before);
  EXPECT_EQ(net.Predict({4, 5, 6, 7}), before);
  EXPECT_EQ(net.Layers[0].Neurons[0].In[0]->In, 1);
}

// Evaluating leaves the network alone and gives Forward's outputs to the bit,
// for every output activation, with and without biases, deep and shallow.
TEST(NeuralTest, EvaluateGivesTheForwardPassOutputs) {
  struct Case {
    Mode mode;
    ActivationType hidden;
    std::vector<int> layout;
    bool bias;
  };
  const Case cases[] = {
      {ModeBinary, ActivationSigmoid, {7, 1}, true},      {ModeRegression, ActivationTanh, {5, 4, 1}, true},
      {ModeMultiClass, ActivationReLU, {6, 3}, true},     {ModeDefault, ActivationSoftmax, {4, 3, 2}, false},
      {ModeMultiLabel, ActivationSigmoid, {3, 2}, false},
  };
  core::Rng rng(29);
  for (const Case& c : cases) {
    Config config;
    config.Inputs = 3;
    config.Layout = c.layout;
    config.Activation = c.hidden;
    config.Mode = c.mode;
    config.Bias = c.bias;
    // Both networks draw from this one generator in turn, so their weights differ until the loop
    // below copies them across.
    config.Weight = [&rng] { return 4 * rng.Float64() - 2; };
    const Neural net = Build(config);
    Neural forward = Build(config);
    for (size_t l = 0; l < net.Layers.size(); ++l)
      for (size_t n = 0; n < net.Layers[l].Neurons.size(); ++n)
        for (size_t s = 0; s < net.Layers[l].Neurons[n].In.size(); ++s)
          forward.Layers[l].Neurons[n].In[s]->Weight = net.Layers[l].Neurons[n].In[s]->Weight;
    for (int row = 0; row < 5; ++row) {
      const std::vector<double> x = {6 * rng.Float64() - 3, 6 * rng.Float64() - 3, 6 * rng.Float64() - 3};
      core::Result<std::vector<double>> evaluated = net.Evaluate(x);
      ASSERT_TRUE(evaluated.ok()) << evaluated.message();
      // The comparison is exact, so Evaluate must do its sums in the same order as Forward;
      // floating-point additions in another order can differ in the last bit.
      EXPECT_EQ(*evaluated, forward.Predict(x)) << "mode " << c.mode << ", row " << row;
    }
    // Evaluating wrote nothing into the synapses.
    EXPECT_EQ(net.Layers[0].Neurons[0].In[0]->In, 0);
    EXPECT_EQ(net.Layers.back().Neurons[0].Value, 0);
  }

  const Neural narrow = Build(nntest::TinyRegressionConfig());
  EXPECT_EQ(narrow.Evaluate({1, 2, 3}).message(), "Invalid input dimension - expected: 2 got: 3");
}

// Neurons refer to their synapses by pointer, so those pointers must survive a move. The network
// is moved into the vector, and may be moved again when the second push_back makes the vector
// grow.
TEST(NeuralTest, MovedNetworkKeepsWorking) {
  Neural net = Build(nntest::TinyRegressionConfig());
  nntest::SetWeights(net, nntest::kTinyWeights);
  const std::vector<double> expected = net.Predict({0.2, 0.9});
  std::vector<Neural> nets;
  nets.push_back(std::move(net));
  nets.push_back(Build(nntest::TinyRegressionConfig()));
  EXPECT_EQ(nets[0].Predict({0.2, 0.9}), expected);
}

// A is the number of the layer's activation, here 1 for sigmoid and 4 for linear, so renumbering
// the enum changes this text. The third weight of each hidden neuron is its bias.
TEST(NeuralTest, StringListsTheIncomingWeightsPerLayer) {
  Neural net = Build(nntest::TinyRegressionConfig());
  nntest::SetWeights(net, nntest::kTinyWeights);
  EXPECT_EQ(net.String(), "{A:1 Weights:[[0.5 -1 0.25] [1.5 2 -0.5]]}\n{A:4 Weights:[[2 -1]]}");
}

// Calls NewNeural directly because Build expects success. The last case would need 2 * 10^10
// weights, more than a 32-bit int can count.
TEST(NeuralTest, ImpossibleConfigurationsAreRefused) {
  struct Case {
    const char* name;
    int inputs;
    std::vector<int> layout;
  };
  const Case cases[] = {
      {"no inputs", 0, {2, 1}},
      {"negative inputs", -3, {2, 1}},
      {"no layers", 2, {}},
      {"empty layer", 2, {2, 0, 1}},
      {"negative layer", 2, {-1}},
      {"too large", 100000, {100000, 100000}},
  };
  for (const Case& c : cases) {
    Config config;
    config.Inputs = c.inputs;
    config.Layout = c.layout;
    EXPECT_FALSE(NewNeural(config).ok()) << c.name;
  }
}

}  // namespace
