/*
 * Tests the solver, the handling of examples and the online trainer, from single update steps up
 * to whole trainings. The trainer is held to three references: a numerically estimated gradient,
 * the plain synapse walk of SynapseWalkTrain, and small problems it must learn. Shuffle, Split and
 * the weight initialisers draw random numbers, so most tests seed the global generator first, and
 * a draw added or moved changes everything that follows it. AllWeights and SetAllWeights carry
 * weights between networks of the same shape as one flat list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/random.h"
#include "core/random_thread.h"
#include "net_fixtures.h"
#include "nn/cortex/neural.h"
#include "nn/training/examples.h"
#include "nn/training/sgd.h"
#include "nn/training/trainer.h"
#include "synapse_walk_trainer.h"

namespace {

using namespace cortex;
using namespace cortex::training;

StatsPrinter SilentPrinter() {
  return StatsPrinter([](std::string_view) {});
}

// Lists the weights by layer, then neuron, then incoming synapse. SetAllWeights and the index that
// SynapseWalkTrain gives the solver follow the same order, so position i means the same weight in
// all three.
std::vector<double> AllWeights(const Neural& net) {
  std::vector<double> weights;
  for (const Layer& layer : net.Layers)
    for (const Neuron& n : layer.Neurons)
      for (const Synapse* s : n.In) weights.push_back(s->Weight);
  return weights;
}

// The list must hold at least as many weights as the network has synapses; its length is not
// checked here.
void SetAllWeights(Neural& net, const std::vector<double>& weights) {
  size_t i = 0;
  for (Layer& layer : net.Layers)
    for (Neuron& n : layer.Neurons)
      for (Synapse* s : n.In) s->Weight = weights[i++];
}

// The single input is the example's original position, so a test can tell after shuffling or
// splitting where each one came from.
Examples Numbered(int n) {
  Examples examples;
  for (int i = 0; i < n; ++i) examples.push_back({{static_cast<double>(i)}, {0}});
  return examples;
}

TEST(SGDTest, MomentumDecayAndTheRepeatedNesterovStep) {
  struct Case {
    SGDSettings settings;
    int iteration;
  };
  const Case cases[] = {
      {{.lr = 0.1, .decay = 0, .momentum = 0, .nesterov = false}, 1},
      {{.lr = 0.1, .decay = 0.5, .momentum = 0.9, .nesterov = false}, 3},
      {{.lr = 0.05, .decay = 1e-6, .momentum = 0.1, .nesterov = true}, 2},
  };
  const double gradients[] = {0.4, -1.2, 0.7};
  for (const Case& c : cases) {
    SGD sgd(c.settings);
    sgd.Init(2);
    // In the second case the rate is 0.1 / (1 + 3 * 0.5) = 0.04. The gradients 0.4, -1.2 and 0.7
    // then give moments of -0.016, 0.0336 and 0.00224.
    const double rate = c.settings.lr / (1 + c.iteration * c.settings.decay);
    double moment = 0;
    for (double g : gradients) {
      moment = c.settings.momentum * moment - rate * g;
      // The repeated step feeds the new moment through the same formula again. From a zero moment
      // with momentum 0.1 it turns -rate * g into -1.1 * rate * g.
      if (c.settings.nesterov) moment = c.settings.momentum * moment - rate * g;
      EXPECT_DOUBLE_EQ(sgd.Update(5.0, g, c.iteration, 1), moment);
    }
    // Each weight keeps its own moment: an untouched one (also one beyond
    // the size given to Init) starts from zero.
    double first = -rate * 0.4;
    if (c.settings.nesterov) first = c.settings.momentum * first - rate * 0.4;
    EXPECT_DOUBLE_EQ(sgd.Update(5.0, 0.4, c.iteration, 0), first);
    EXPECT_DOUBLE_EQ(sgd.Update(5.0, 0.4, c.iteration, 5), first);
  }
}

TEST(ExamplesTest, ShuffleKeepsEveryExample) {
  core::globalrng::Seed(21);
  for (int n : {0, 1, 2, 50}) {
    Examples examples = Numbered(n);
    Shuffle(examples);
    ASSERT_EQ(examples.size(), static_cast<size_t>(n));
    std::vector<double> seen;
    for (const Example& e : examples) seen.push_back(e.Input[0]);
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < n; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
  }
  Examples examples = Numbered(50);
  Shuffle(examples);
  int moved = 0;
  // A uniform shuffle leaves about one example of 50 in its place on average, so asking for more
  // than 25 moved ones leaves ample room.
  for (int i = 0; i < 50; ++i) moved += examples[static_cast<size_t>(i)].Input[0] != i;
  EXPECT_GT(moved, 25);
}

TEST(ExamplesTest, SplitSizesFollowTheShareAndKeepTheOrder) {
  core::globalrng::Seed(8);
  const Examples examples = Numbered(4000);
  struct Case {
    double p;
    size_t low, high;
  };
  // A share of 0.75 is held to 3000 give or take 150. If each example is drawn independently, the
  // standard deviation is about 27, so the band is more than five of them wide on either side. A
  // share of 1 or 0 must be exact, and a negative one counts as 0.
  for (const Case& c : {Case{1.0, 4000, 4000}, Case{0.0, 0, 0}, Case{0.75, 2850, 3150}, Case{-1, 0, 0}}) {
    auto [first, second] = Split(examples, c.p);
    EXPECT_GE(first.size(), c.low) << c.p;
    EXPECT_LE(first.size(), c.high) << c.p;
    EXPECT_EQ(first.size() + second.size(), examples.size());
    for (const Examples* part : {&first, &second})
      EXPECT_TRUE(std::is_sorted(part->begin(), part->end(),
                                 [](const Example& a, const Example& b) { return a.Input[0] < b.Input[0]; }));
  }
}

// Passing over a training's draws leaves the generator where the training
// leaves it, with validation examples or without (the progress reports draw
// nothing).
TEST(OnlineTrainerTest, PassingOverTheDrawsLeavesTheGeneratorWhereTrainingDoes) {
  struct Case {
    int examples, epochs, verbosity;
  } cases[] = {{0, 3, 0}, {1, 2, 0}, {7, 5, 2}, {40, 3, 1}};
  for (const Case& c : cases) {
    Config config;
    config.Inputs = 1;
    config.Layout = {3, 1};
    config.Mode = ModeBinary;
    config.Bias = true;
    config.Weight = NewNormal(0.5, 0);
    // Built before either ThisThreadDraws exists, so drawing the initial weights does not touch
    // the two generators under comparison.
    core::Result<Neural> net = NewNeural(config);
    ASSERT_TRUE(net.ok());
    core::Rng trained(31), passed(31);
    {
      core::globalrng::ThisThreadDraws draws(trained);
      OnlineTrainer trainer(std::make_unique<SGD>(SGDSettings{0.05, 0.000001, 0.1, true}), c.verbosity,
                            SilentPrinter());
      ASSERT_TRUE(trainer.Train(net.value(), Numbered(c.examples), Numbered(3), c.epochs).ok());
    }
    {
      core::globalrng::ThisThreadDraws draws(passed);
      OnlineTrainer::PassOverDraws(static_cast<size_t>(c.examples), c.epochs);
    }
    // Comparing the engines compares their whole state, so a single extra or missing draw shows up
    // even though no drawn value is looked at.
    EXPECT_TRUE(trained.engine() == passed.engine()) << c.examples << " examples, " << c.epochs << " epochs";
  }
}

// One epoch on one example with plain gradient descent moves every weight by
// −lr × the loss gradient (half of it for mean squared, whose derivative
// leaves out the factor 2).
TEST(OnlineTrainerTest, WeightChangesFollowTheLossGradient) {
  struct Case {
    Mode mode;
    double response;
    double factor;
  };
  for (const Case& c : {Case{ModeBinary, 1.0, 1.0}, Case{ModeRegression, 0.3, 0.5}}) {
    core::globalrng::Seed(4);
    Config config;
    config.Inputs = 3;
    config.Layout = {4, 3, 1};
    config.Mode = c.mode;
    config.Bias = true;
    config.Weight = NewNormal(0.8, 0);
    core::Result<Neural> built = NewNeural(config);
    ASSERT_TRUE(built.ok());
    Neural& net = built.value();
    const Example example{{0.5, -1.0, 2.0}, {c.response}};
    // Overwrites the network's weights on each call, which is why the starting weights have to be
    // put back before training.
    auto loss = [&](const std::vector<double>& weights) {
      SetAllWeights(net, weights);
      return LossF(net.Config.Loss, {net.Predict(example.Input)}, {example.Response});
    };
    const std::vector<double> start = AllWeights(net);
    std::vector<double> gradient(start.size());
    for (size_t i = 0; i < start.size(); ++i) {
      std::vector<double> up = start, down = start;
      up[i] += 1e-6;
      down[i] -= 1e-6;
      // A central difference: the loss is measured 1e-6 above and 1e-6 below the weight, and the
      // change is divided by the distance of 2e-6.
      gradient[i] = (loss(up) - loss(down)) / 2e-6;
    }
    SetAllWeights(net, start);

    const double lr = 1e-3;
    OnlineTrainer trainer(std::make_unique<SGD>(SGDSettings{.lr = lr}), 0, SilentPrinter());
    ASSERT_TRUE(trainer.Train(net, {example}, {}, 1).ok());
    const std::vector<double> end = AllWeights(net);
    for (size_t i = 0; i < start.size(); ++i) {
      // Dividing the weight change by -lr recovers the gradient the trainer used. This works
      // because there is just one update; a second would start from different weights.
      EXPECT_NEAR((end[i] - start[i]) / -lr, c.factor * gradient[i], 1e-5) << "mode " << c.mode << " weight " << i;
    }
  }
}

// One hidden layer on the inputs learns XOR from any of 20 seeds tried; the
// seed only keeps the test repeatable.
TEST(OnlineTrainerTest, LearnsXorFromAFixedSeed) {
  core::globalrng::Seed(1234);
  Config config;
  config.Inputs = 2;
  config.Layout = {6, 1};
  config.Mode = ModeBinary;
  config.Bias = true;
  config.Weight = NewNormal(1.0, 0);
  core::Result<Neural> net = NewNeural(config);
  ASSERT_TRUE(net.ok());
  const Examples xor_examples = {{{0, 0}, {0}}, {{0, 1}, {1}}, {{1, 0}, {1}}, {{1, 1}, {0}}};
  OnlineTrainer trainer(std::make_unique<SGD>(SGDSettings{.lr = 0.5, .decay = 1e-6, .momentum = 0.5, .nesterov = true}),
                        0, SilentPrinter());
  ASSERT_TRUE(trainer.Train(net.value(), xor_examples, {}, 3000).ok());
  for (const Example& e : xor_examples) {
    const double p = net->Predict(e.Input)[0];
    // Stricter than rounding to the right class: a 0 must come out at 0.2 or less and a 1 at 0.8
    // or more.
    EXPECT_NEAR(p, e.Response[0], 0.2) << e.Input[0] << " xor " << e.Input[1];
  }
}

// Two clusters, trained with the solver settings of the network family.
TEST(OnlineTrainerTest, SeparatesTwoClassesWithTheFamilySolver) {
  core::globalrng::Seed(99);
  Examples examples;
  for (int i = 0; i < 200; ++i) {
    const double label = i % 2;
    const double centre = label == 1 ? 0.8 : -0.8;
    // The elements of a braced list are evaluated from left to right, so the first draw belongs to
    // the first coordinate. As function arguments the two draws could happen in either order.
    examples.push_back({{centre + 0.5 * core::globalrng::NormFloat64(), centre + 0.5 * core::globalrng::NormFloat64()},
                        {label}});
  }
  auto [train, test] = Split(examples, 0.75);
  Config config;
  config.Inputs = 2;
  config.Layout = {2, 8, 1};
  config.Mode = ModeBinary;
  config.Bias = true;
  config.Weight = NewNormal(0.2, 0.1);
  core::Result<Neural> net = NewNeural(config);
  ASSERT_TRUE(net.ok());
  OnlineTrainer trainer(
      std::make_unique<SGD>(SGDSettings{.lr = 0.05, .decay = 0.000001, .momentum = 0.1, .nesterov = true}), 0,
      SilentPrinter());
  ASSERT_TRUE(trainer.Train(net.value(), train, {}, 100).ok());
  int correct = 0;
  for (const Example& e : test) correct += (net->Predict(e.Input)[0] >= 0.5) == (e.Response[0] == 1);
  // The clusters overlap slightly: the centres lie about 2.3 standard deviations from the line
  // midway between them, so even the best straight cut misplaces about 1 in 100 points. Asking for
  // 90 percent leaves room for that and for a small test part.
  EXPECT_GE(correct, static_cast<int>(test.size() * 9 / 10));
}

// The trainer's passes over its flat copy of the weights give bit for bit the
// weights of the plain walk over the synapses, for every output mode, hidden
// activation (a softmax hidden layer passes its values on before
// normalising), with and without biases and the repeated step.
TEST(OnlineTrainerTest, TrainsBitForBitAsTheSynapseWalk) {
  struct Case {
    const char* name;
    Mode mode;
    ActivationType activation;
    int outputs;
    bool bias;
    bool nesterov;
  };
  const Case cases[] = {
      {"binary sigmoid", ModeBinary, ActivationSigmoid, 1, true, true},
      {"regression tanh", ModeRegression, ActivationTanh, 1, true, false},
      {"multi-class relu", ModeMultiClass, ActivationReLU, 3, true, true},
      {"multi-label no bias", ModeMultiLabel, ActivationSigmoid, 2, false, true},
      {"binary softmax hidden", ModeBinary, ActivationSoftmax, 1, true, false},
  };
  for (const Case& c : cases) {
    core::globalrng::Seed(31);
    Examples examples;
    for (int r = 0; r < 24; ++r) {
      Example e;
      for (int i = 0; i < 5; ++i) e.Input.push_back(core::globalrng::NormFloat64());
      // With three outputs the responses may hold several ones or none. That is enough here, since
      // both trainings only have to do the same arithmetic on them.
      for (int k = 0; k < c.outputs; ++k) e.Response.push_back(core::globalrng::Float64() < 0.5 ? 0.0 : 1.0);
      examples.push_back(std::move(e));
    }
    Config config;
    config.Inputs = 5;
    config.Layout = {4, 6, c.outputs};
    config.Activation = c.activation;
    config.Mode = c.mode;
    config.Bias = c.bias;
    config.Weight = NewNormal(0.5, 0.05);
    core::Result<Neural> trained = NewNeural(config);
    core::Result<Neural> walked = NewNeural(config);
    ASSERT_TRUE(trained.ok() && walked.ok());
    const std::vector<double> start = AllWeights(trained.value());
    // The second network drew its own weights from the advanced generator, so it takes over those
    // of the first.
    SetAllWeights(walked.value(), start);
    const SGDSettings settings{.lr = 0.05, .decay = 1e-6, .momentum = 0.1, .nesterov = c.nesterov};

    core::globalrng::Seed(5);
    OnlineTrainer trainer(std::make_unique<SGD>(settings), 0, SilentPrinter());
    ASSERT_TRUE(trainer.Train(trained.value(), examples, {}, 7).ok()) << c.name;
    // Seeding again gives the walk the same shuffles as the trainer, provided both draw equally
    // often. The solver is a new one as well, because the moments left from the first training
    // would change the updates.
    core::globalrng::Seed(5);
    SGD solver(settings);
    nntest::SynapseWalkTrain(walked.value(), examples, solver, 7);

    const std::vector<double> weights = AllWeights(trained.value());
    EXPECT_EQ(weights, AllWeights(walked.value())) << c.name;
    EXPECT_NE(weights, start) << c.name;
    // Infinities of the same sign compare equal, so two trainings that diverged alike could pass
    // the comparison above; this check rules that out.
    EXPECT_TRUE(std::all_of(weights.begin(), weights.end(), [](double w) { return std::isfinite(w); }))
        << c.name;
  }
}

TEST(OnlineTrainerTest, ExamplesThatDoNotFitAreRefusedBeforeTraining) {
  core::Result<Neural> net = NewNeural(nntest::TinyRegressionConfig());
  ASSERT_TRUE(net.ok());
  const std::vector<double> before = AllWeights(net.value());
  const Example good{{1, 2}, {0.5}};
  struct Case {
    const char* name;
    Examples training;
    Examples validation;
  };
  // In the first case a fitting example stands before the short one, and in the last only the
  // validation set is wrong. A trainer that checked examples while working through them could
  // already have changed weights in both.
  const Case cases[] = {
      {"short input", {good, {{1}, {0.5}}}, {}},
      {"long input", {{{1, 2, 3}, {0.5}}}, {}},
      {"missing response", {{{1, 2}, {}}}, {}},
      {"two responses", {{{1, 2}, {0.5, 1}}}, {}},
      {"bad validation", {good}, {{{1}, {0.5}}}},
  };
  // The cases share one network, which works because each refusal must leave the weights as they
  // were.
  for (const Case& c : cases) {
    OnlineTrainer trainer(std::make_unique<SGD>(SGDSettings{.lr = 0.1}), 1, SilentPrinter());
    EXPECT_FALSE(trainer.Train(net.value(), c.training, c.validation, 3).ok()) << c.name;
    EXPECT_EQ(AllWeights(net.value()), before) << c.name;
  }
}

TEST(OnlineTrainerTest, ReportsEveryVerbosityEpochsWhenThereIsValidation) {
  struct Case {
    int verbosity;
    int iterations;
    bool validation;
    std::vector<std::string> first_cells;
  };
  // Reports come at multiples of the verbosity, so 5 epochs at 2 give epochs 2 and 4 with no extra
  // report at the end. Verbosity 0 or an empty validation set gives none.
  const Case cases[] = {
      {2, 5, true, {"2", "4"}},
      {3, 3, true, {"3"}},
      {0, 5, true, {}},
      {1, 3, false, {}},
  };
  for (const Case& c : cases) {
    core::Result<Neural> net = NewNeural(nntest::TinyRegressionConfig());
    ASSERT_TRUE(net.ok());
    std::vector<std::string> flushes;
    OnlineTrainer trainer(std::make_unique<SGD>(SGDSettings{.lr = 0.1}), c.verbosity,
                          StatsPrinter([&flushes](std::string_view text) { flushes.emplace_back(text); }));
    const Examples examples = {{{1, 2}, {0.5}}, {{0, 1}, {0.2}}};
    ASSERT_TRUE(trainer.Train(net.value(), examples, c.validation ? examples : Examples{}, c.iterations).ok());
    // Each report must reach the callback as one piece of text, since the number of calls is taken
    // as the number of reports. It is an ASSERT because the loop below indexes first_cells by
    // report.
    ASSERT_EQ(flushes.size(), c.first_cells.size()) << c.verbosity;
    for (size_t i = 0; i < flushes.size(); ++i) {
      // The header comes with the first report only; each report is one line.
      const std::string& text = flushes[i];
      // The first text opens with two header lines, so its report starts after the second newline;
      // later texts start with the report itself.
      const size_t line_start = i == 0 ? text.find('\n', text.find('\n') + 1) + 1 : 0;
      EXPECT_EQ(i == 0, text.rfind("Epochs", 0) == 0);
      // The blank after the number is compared too, so that an expected 2 does not match a report
      // for epoch 20.
      EXPECT_EQ(text.substr(line_start, c.first_cells[i].size() + 1), c.first_cells[i] + " ");
      EXPECT_EQ(std::count(text.begin() + static_cast<long>(line_start), text.end(), '\n'), 1);
    }
  }
}

}  // namespace
