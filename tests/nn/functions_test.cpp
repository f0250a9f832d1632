/*
 * Checks the numeric building blocks of the networks against closed formulas, numerical slopes and
 * statistics: activations, softmax, losses with their derivatives, and random weight initialisers.
 * Tolerances follow the source of error, from rounding size for formulas, through 1e-6 for slopes,
 * to 0.01 for averages of random draws. The tests share no data and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "core/random.h"
#include "nn/cortex/activation.h"
#include "nn/cortex/initializer.h"
#include "nn/cortex/loss.h"

namespace {

using namespace cortex;

TEST(ActivationTest, ValuesAndDerivatives) {
  struct Case {
    ActivationType a;
    double x;
    double value;
  };
  const double s = 1.0 / (1.0 + std::exp(-0.5));
  // The tanh value uses the form (1 - e^(-2x)) / (1 + e^(-2x)), which gives e^(-1) at x = 0.5. At
  // x = -800 the exponential is e^1600, which overflows a double.
  const Case cases[] = {
      {ActivationSigmoid, 0.5, s},
      {ActivationSigmoid, 0, 0.5},
      {ActivationTanh, 0.5, (1 - std::exp(-1.0)) / (1 + std::exp(-1.0))},
      {ActivationTanh, -800, -1},  // far below: the limit, not inf/inf
      {ActivationReLU, -2, 0},
      {ActivationReLU, 1.5, 1.5},
      {ActivationLinear, -3.25, -3.25},
      {ActivationSoftmax, 2.5, 2.5},               // the layer normalises, the neuron is linear
      {static_cast<ActivationType>(42), 7, 7},     // unknown values act as linear
  };
  for (const Case& c : cases) EXPECT_NEAR(Activate(c.a, c.x), c.value, 1e-15) << c.a << " " << c.x;

  // The derivative in terms of the output matches the slope of the function.
  for (ActivationType a : {ActivationSigmoid, ActivationTanh, ActivationReLU, ActivationLinear}) {
    for (double x : {-1.3, 0.4, 2.0}) {
      const double h = 1e-6;
      // A central difference, whose error shrinks with the square of h. Derivative receives the
      // output Activate(a, x), not x itself. The sample points keep clear of 0, where ReLU has a
      // kink and no single slope.
      const double slope = (Activate(a, x + h) - Activate(a, x - h)) / (2 * h);
      EXPECT_NEAR(Derivative(a, Activate(a, x)), slope, 1e-6) << a << " " << x;
    }
  }
  // At the kink the derivative is settled as 0.
  EXPECT_EQ(Derivative(ActivationReLU, 0), 0);
  EXPECT_EQ(Derivative(ActivationSoftmax, 0.3), 1);
}

TEST(ActivationTest, SoftmaxNormalisesAndSurvivesLargeValues) {
  const std::vector<double> values = {1.0, 2.0, 3.0};
  std::vector<double> p = Softmax(values);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1.0, 1e-15);
  EXPECT_NEAR(p[2] / p[1], std::exp(1.0), 1e-12);
  EXPECT_NEAR(p[1] / p[0], std::exp(1.0), 1e-12);
  // Adding 999 to each input leaves softmax unchanged, so the result must equal p. Taken directly,
  // e^1000 would overflow, as a double ends near e^709.
  std::vector<double> large = Softmax({1000.0, 1001.0, 1002.0});
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(large[i], p[i], 1e-12);
  EXPECT_TRUE(Softmax({}).empty());
}

TEST(LossTest, DisplayNames) {
  const std::pair<LossType, const char*> cases[] = {{LossCrossEntropy, "CE"},
                                                    {LossBinaryCrossEntropy, "BinCE"},
                                                    {LossMeanSquared, "MSE"},
                                                    {LossNone, "N/A"},
                                                    {static_cast<LossType>(9), "N/A"}};
  for (const auto& [loss, name] : cases) EXPECT_EQ(String(loss), name);
}

TEST(LossTest, ValuesOverRows) {
  const std::vector<std::vector<double>> estimates = {{0.2, 0.8}, {0.6, 0.4}};
  const std::vector<std::vector<double>> ideals = {{0, 1}, {1, 0}};
  // Cross entropy averages over the two rows: (0.2231 + 0.5108) / 2 = 0.3670.
  EXPECT_NEAR(LossF(LossCrossEntropy, estimates, ideals), -(std::log(0.8) + std::log(0.6)) / 2, 1e-15);
  // Mean squared error divides by all four entries, not by the rows: 0.40 / 4 = 0.1.
  EXPECT_NEAR(LossF(LossMeanSquared, estimates, ideals), (0.04 + 0.04 + 0.16 + 0.16) / 4, 1e-15);
  // Binary cross entropy sums over all four entries yet divides by the two rows. The 1e-16 keeps
  // the logarithm finite when its argument would be 0.
  const double bce = -(std::log(1 - 0.2 + 1e-16) + std::log(0.8 + 1e-16) + std::log(0.6 + 1e-16) +
                       std::log(1 - 0.4 + 1e-16)) /
                     2;
  EXPECT_NEAR(LossF(LossBinaryCrossEntropy, estimates, ideals), bce, 1e-15);
  // No rows give 0 instead of the NaN of 0 / 0.
  EXPECT_EQ(LossF(LossMeanSquared, {}, {}), 0);
}

// Both cross entropies give estimate minus ideal and ignore the last argument; mean squared error
// multiplies by it: (0.7 - 1) * 0.5 = -0.15.
TEST(LossTest, Derivatives) {
  EXPECT_DOUBLE_EQ(LossDf(LossCrossEntropy, 0.7, 1, 0.5), -0.3);
  EXPECT_DOUBLE_EQ(LossDf(LossBinaryCrossEntropy, 0.7, 0, 0.5), 0.7);
  EXPECT_DOUBLE_EQ(LossDf(LossMeanSquared, 0.7, 1, 0.5), -0.15);
}

TEST(InitializerTest, UniformAndNormalFollowTheirSpreadAndMean) {
  core::globalrng::Seed(7);
  WeightInitializer uniform = NewUniform(0.4, 1.0);
  WeightInitializer normal = NewNormal(0.3, -2.0);
  const int n = 20000;
  double sum = 0, normal_sum = 0, normal_squares = 0;
  for (int i = 0; i < n; ++i) {
    const double u = uniform();
    // The first argument is the full width around the mean: 1.0 - 0.2 to 1.0 + 0.2, upper end
    // excluded.
    EXPECT_GE(u, 0.8);
    EXPECT_LT(u, 1.2);
    sum += u;
    const double z = normal();
    normal_sum += z;
    normal_squares += z * z;
  }
  EXPECT_NEAR(sum / n, 1.0, 0.01);
  const double mean = normal_sum / n;
  EXPECT_NEAR(mean, -2.0, 0.01);
  // Deviation from the mean of squares less the squared mean, about 4.09 - 4 = 0.09, whose root is
  // 0.3.
  EXPECT_NEAR(std::sqrt(normal_squares / n - mean * mean), 0.3, 0.01);
}

}  // namespace
