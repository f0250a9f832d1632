/*
 * Runs the batch and stochastic ascent routines on a model whose maximum is known and which logs
 * each derivative request. The routines read the rate, iteration limit and examples through the
 * model's interface and write into the vector that Theta returns. The tests then inspect the final
 * parameters and the log, which reveals step counts, visiting order and the point where an error
 * stopped the run.
 */
#include "mlkit/base/ascent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// Maximises −Σ (θj − target j)², recording every derivative request.
class Paraboloid : public base::StochasticAscendable {
 public:
  // The zeros are sized from target_, not from the parameter, which has already been moved from.
  // This relies on target_ being declared before theta_, since members are initialised in
  // declaration order.
  Paraboloid(std::vector<double> target, int iterations, double rate = 0.25)
      : target_(std::move(target)), theta_(target_.size(), 0.0), iterations_(iterations), rate_(rate) {}

  double LearningRate() const override { return rate_; }
  int MaxIterations() const override { return iterations_; }
  std::vector<double>& Theta() override { return theta_; }
  const std::vector<std::vector<double>>& Examples() const override { return examples_; }
  core::Result<double> Dj(int j) const override {
    calls_.emplace_back(-1, j);
    // The request is logged before this check, so a failing one counts too: with a limit of 5 the
    // sixth request is the first to fail. A negative limit turns failing off.
    if (fail_after_ >= 0 && static_cast<int>(calls_.size()) > fail_after_) return core::Error("no gradient");
    return -2 * (theta_[static_cast<size_t>(j)] - target_[static_cast<size_t>(j)]) * scale_;
  }
  // The example index is only recorded; the gradient is the same for each example.
  core::Result<double> Dij(int i, int j) const override {
    calls_.emplace_back(i, j);
    return -2 * (theta_[static_cast<size_t>(j)] - target_[static_cast<size_t>(j)]) * scale_;
  }

  std::vector<double> target_;
  std::vector<double> theta_;
  std::vector<std::vector<double>> examples_;
  int iterations_;
  double rate_;
  double scale_ = 1;
  int fail_after_ = -1;
  mutable std::vector<std::pair<int, int>> calls_;
};

TEST(GradientAscentTest, ClimbsToTheMaximum) {
  // At the default rate of 0.25 a step adds 0.25 × −2 × (θ − target), which halves the distance to
  // the target. A hundred halvings leave far less than the tolerance.
  Paraboloid model({1.5, -2.0, 0.25}, 100);
  ASSERT_TRUE(base::GradientAscent(model).ok());
  for (size_t j = 0; j < model.target_.size(); ++j) EXPECT_NEAR(model.theta_[j], model.target_[j], 1e-9);
}

TEST(GradientAscentTest, IterationCountWithZeroMeaningTheDefault) {
  struct Case {
    int max_iterations;
    size_t expected_steps;
  };
  for (const Case& c : {Case{0, 250}, Case{1, 1}, Case{7, 7}}) {
    Paraboloid model({1.0, 2.0}, c.max_iterations);
    ASSERT_TRUE(base::GradientAscent(model).ok());
    // Each step asks for one derivative per parameter, so two parameters and the default of 250
    // steps make 500 requests.
    EXPECT_EQ(model.calls_.size(), c.expected_steps * 2) << "max iterations " << c.max_iterations;
  }
}

TEST(GradientAscentTest, EveryDerivativeOfAStepSeesTheSameTheta) {
  // θ1's derivative depends on θ0; a step that updated θ0 before asking for θ1
  // would give θ1 a different value than the simultaneous update.
  class Coupled : public Paraboloid {
   public:
    Coupled() : Paraboloid({0, 0}, 1, 1.0) { theta_ = {1.0, 0.0}; }
    core::Result<double> Dj(int j) const override { return j == 0 ? 5.0 : theta_[0]; }
  } model;
  ASSERT_TRUE(base::GradientAscent(model).ok());
  // With rate 1, θ0 becomes 1 + 5 = 6 and θ1 becomes 0 + 1 = 1. Updating in sequence would make θ1
  // equal to 6.
  EXPECT_DOUBLE_EQ(model.theta_[0], 6.0);
  EXPECT_DOUBLE_EQ(model.theta_[1], 1.0);
}

TEST(GradientAscentTest, StopsWithTheDerivativeError) {
  Paraboloid model({1.0, 2.0}, 10);
  model.fail_after_ = 5;  // third step, first derivative
  core::Status status = base::GradientAscent(model);
  EXPECT_EQ(status.message(), "no gradient");
  EXPECT_EQ(model.calls_.size(), 6u);
}

TEST(GradientAscentTest, DivergenceKeepsTheLastFiniteTheta) {
  // The first derivative is 2 × scale, which overflows to infinity for the largest double and is
  // NaN for the other. The very first step therefore fails, and the last finite parameters are the
  // starting zeros.
  for (double scale : {std::numeric_limits<double>::max(), std::numeric_limits<double>::quiet_NaN()}) {
    Paraboloid model({1.0, -1.0}, 5, 1.0);
    model.scale_ = scale;
    core::Status status = base::GradientAscent(model);
    EXPECT_EQ(status.message(), base::kDivergedError);
    EXPECT_EQ(model.theta_, std::vector<double>({0.0, 0.0}));
  }
}

TEST(StochasticGradientAscentTest, VisitsExamplesInOrderEachIteration) {
  Paraboloid model({1.0, 2.0}, 2);
  // Only the number of rows matters here, as the model never reads their values.
  model.examples_ = {{0}, {0}, {0}};
  ASSERT_TRUE(base::StochasticGradientAscent(model).ok());
  std::vector<std::pair<int, int>> expected;
  for (int iter = 0; iter < 2; ++iter)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) expected.emplace_back(i, j);
  EXPECT_EQ(model.calls_, expected);
}

}  // namespace
