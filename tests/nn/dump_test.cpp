/*
 * Checks that a network survives being written out and rebuilt, and that damaged text is turned
 * away. Two pairs of calls are exercised: Marshal with Unmarshal for JSON text, and ToDump with
 * FromDump for the in-memory form. A small regression network with fixed weights serves the exact
 * text comparison and the tests that alter or copy a network, while randomly initialised networks
 * cover the round trip in three modes. Results hold either a value or a message, so ok() is looked
 * at before the value is taken.
 */
#include "nn/cortex/dump.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/random.h"
#include "net_fixtures.h"

namespace {

using namespace cortex;

// Each innermost list holds the incoming weights of one neuron, grouped by layer. The two neurons
// of the first layer have three weights, two inputs plus a bias, and the output neuron has two,
// one for each neuron before it: 3 + 3 + 2 = 8 numbers. Since the comparison is on text, member
// order and number format count as well: -1 is not -1.0.
const char* kTinyJson =
    R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},)"
    R"("Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]],[[2,-1]]]})";

// EXPECT_TRUE is used because ASSERT_TRUE returns without a value and compiles only in functions
// returning void.
Neural TinyNet() {
  core::Result<Neural> net = NewNeural(nntest::TinyRegressionConfig());
  EXPECT_TRUE(net.ok());
  nntest::SetWeights(net.value(), nntest::kTinyWeights);
  return std::move(net).value();
}

TEST(DumpTest, MarshalWritesTheConfigurationAndWeightsInOrder) {
  core::Result<std::string> text = TinyNet().Marshal();
  ASSERT_TRUE(text.ok()) << text.message();
  EXPECT_EQ(text.value(), kTinyJson);
}

TEST(DumpTest, RoundTripPredictsTheSameValues) {
  struct Case {
    Mode mode;
    std::vector<int> layout;
  };
  const Case cases[] = {{ModeBinary, {6, 1}}, {ModeRegression, {4, 3, 1}}, {ModeMultiClass, {5, 3}}};
  // The fixed seed gives the same starting weights on each run, so a failure can be repeated.
  core::globalrng::Seed(5);
  for (const Case& c : cases) {
    Config config;
    config.Inputs = 3;
    config.Layout = c.layout;
    config.Mode = c.mode;
    config.Bias = true;
    config.Weight = NewNormal(0.7, 0.1);
    core::Result<Neural> original = NewNeural(config);
    ASSERT_TRUE(original.ok());
    core::Result<std::string> text = original->Marshal();
    ASSERT_TRUE(text.ok());
    core::Result<Neural> restored = Unmarshal(text.value());
    ASSERT_TRUE(restored.ok()) << restored.message();
    for (const std::vector<double>& x : {std::vector<double>{0.1, -0.7, 2.3}, {0, 0, 0}, {5, 1e-3, -4}}) {
      // Compared without a tolerance: the text has to carry enough digits for the weights to come
      // back as the same doubles.
      EXPECT_EQ(restored->Predict(x), original->Predict(x)) << c.mode;
    }
    EXPECT_EQ(restored->Config.Mode, c.mode);
    EXPECT_EQ(restored->Config.Loss, original->Config.Loss);
    // Writing the restored network must reproduce the text, which also catches a lost setting that
    // does not affect predictions.
    core::Result<std::string> again = restored->Marshal();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), text.value());
  }
}

// Leaves out the text step, so a failure here points to the rebuilding and not to JSON parsing.
TEST(DumpTest, FromDumpRebuildsTheNetwork) {
  Neural net = TinyNet();
  core::Result<Neural> copy = FromDump(net.ToDump());
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(copy->String(), net.String());
  EXPECT_EQ(copy->Predict({0.3, 0.4}), net.Predict({0.3, 0.4}));
}

TEST(DumpTest, NonFiniteWeightsCannotBeWritten) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    Neural net = TinyNet();
    // JSON has no notation for NaN or infinity. One such weight, here the second input of the
    // output neuron, is enough to make Marshal fail.
    net.Layers[1].Neurons[0].In[1]->Weight = bad;
    EXPECT_FALSE(net.Marshal().ok());
  }
}

TEST(DumpTest, DamagedDumpsAreRefused) {
  // Many entries are kTinyJson with a single defect, so that nothing else explains the refusal;
  // the third lacks just its closing brace. The input count 4294967298 is 2^32 + 2: cut to 32 bits
  // it would become 2 and match the two weights given. The weight 1e999 is beyond the range of a
  // double.
  const char* cases[] = {
      "",
      "not json",
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]],[[2,-1]]])",
      "[]",
      R"({"Weights":[]})",
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true}})",
      // a neuron short of a weight, an extra neuron, a missing layer, an extra layer
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1],[1.5,2,-0.5]],[[2,-1]]]})",
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5],[1,1,1]],[[2,-1]]]})",
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]]]})",
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]],[[2,-1]],[[1]]]})",
      // the output of a regression network has no bias weight
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]],[[2,-1,7]]]})",
      // wrong types
      R"({"Config":{"Inputs":"2","Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]],[[2,-1]]]})",
      R"({"Config":{"Inputs":2.5,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]],[[2,-1]]]})",
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":1},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]],[[2,-1]]]})",
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,"-1",0.25],[1.5,2,-0.5]],[[2,-1]]]})",
      R"({"Config":{"Inputs":2,"Layout":[2,1],"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]],[[2,-1]]]})",
      R"({"Config":{"Inputs":2,"Layout":[2,1.5],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25],[1.5,2,-0.5]],[[2,-1]]]})",
      // impossible shapes and a layout far larger than its weights
      R"({"Config":{"Inputs":0,"Layout":[1],"Activation":1,"Mode":2,"Loss":3,"Bias":false},"Weights":[[[]]]})",
      R"({"Config":{"Inputs":2,"Layout":[],"Activation":1,"Mode":2,"Loss":3,"Bias":false},"Weights":[]})",
      R"({"Config":{"Inputs":2,"Layout":[2000000000,1],"Activation":1,"Mode":2,"Loss":3,"Bias":true},"Weights":[[[0.5,-1,0.25]],[[2]]]})",
      R"({"Config":{"Inputs":4294967298,"Layout":[1],"Activation":1,"Mode":2,"Loss":3,"Bias":false},"Weights":[[[1,2]]]})",
      R"({"Config":{"Inputs":1,"Layout":[1],"Activation":1,"Mode":2,"Loss":3,"Bias":false},"Weights":[[[1e999]]]})",
  };
  for (const char* text : cases) {
    core::Result<Neural> net = Unmarshal(text);
    EXPECT_FALSE(net.ok()) << text;
    EXPECT_FALSE(net.message().empty()) << text;
  }
}

}  // namespace
