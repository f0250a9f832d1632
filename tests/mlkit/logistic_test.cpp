/*
 * Checks a logistic regression model against values worked out independently: numeric derivatives,
 * a gradient on rescaled columns and hand-computed predictions. A model gets its method, step
 * size, regularization, iteration count and data when built; the tests then either call Learn and
 * examine the parameters, or write through Theta() to test prediction, derivatives and formatting
 * without learning. The parameter vector is one longer than a row, with the intercept first. Small
 * separable rows serve the basic tests, while a generated overlapping set with very uneven column
 * scales tests Newton's method.
 */
#include "mlkit/linear/logistic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<double>>;

// Two clusters on either side of the line x0 + x1 = 0.
const Rows kSeparable = {{2.0, 1.5}, {1.0, 2.5}, {3.0, 0.5}, {1.5, 1.0},
                         {-2.0, -1.0}, {-1.0, -2.5}, {-3.0, -0.5}, {-0.5, -1.5}};
// Label i belongs to row i; the rows whose two values add up to more than 0 carry 1.
const std::vector<double> kSeparableLabels = {1, 1, 1, 1, 0, 0, 0, 0};

double Sigmoid(double z) { return 1.0 / (1.0 + std::exp(-z)); }

// Log-likelihood of one example, the objective whose derivatives Dj and Dij report.
double LogLikelihood(const std::vector<double>& theta, const std::vector<double>& x, double y) {
  // The intercept has no input, so theta[i + 1] pairs with x[i].
  double z = theta[0];
  for (size_t i = 0; i < x.size(); ++i) z += theta[i + 1] * x[i];
  const double h = Sigmoid(z);
  // Both logarithms need h strictly between 0 and 1. With the weights and rows used here z stays
  // between -2 and 2, far from rounding to either end.
  return y * std::log(h) + (1 - y) * std::log(1 - h);
}

TEST(LogisticTest, BothAscentMethodsSeparateASeparableSet) {
  for (const char* method : {linear::kBatchGradientAscent, linear::kStochasticGradientDescent}) {
    linear::Logistic model(method, 0.1, 0.0, 100, kSeparable, kSeparableLabels);
    ASSERT_TRUE(model.Learn().ok()) << method;
    for (size_t i = 0; i < kSeparable.size(); ++i) {
      core::Result<std::vector<double>> p = model.Predict(kSeparable[i]);
      ASSERT_TRUE(p.ok());
      ASSERT_EQ(p->size(), 1u);
      EXPECT_EQ(p->front() >= 0.5, kSeparableLabels[i] == 1) << method << " row " << i;
    }
  }
}

TEST(LogisticTest, StartsFromZerosOneLongerThanTheFirstRow) {
  linear::Logistic model(linear::kBatchGradientAscent, 0.1, 0.0, 1, kSeparable, kSeparableLabels);
  // Two columns give three parameters, and they are checked before Learn has run.
  EXPECT_EQ(model.Theta(), std::vector<double>(3, 0.0));
}

TEST(LogisticTest, ZeroIterationsMeansTwoHundredFifty) {
  linear::Logistic by_default(linear::kBatchGradientAscent, 0.05, 0.0, 0, kSeparable, kSeparableLabels);
  linear::Logistic explicit_count(linear::kBatchGradientAscent, 0.05, 0.0, 250, kSeparable, kSeparableLabels);
  ASSERT_TRUE(by_default.Learn().ok());
  ASSERT_TRUE(explicit_count.Learn().ok());
  // Both runs do the same arithmetic in the same order, so the results are compared exactly.
  EXPECT_EQ(by_default.Theta(), explicit_count.Theta());
}

TEST(LogisticTest, DerivativesFollowTheLogLikelihood) {
  const double regularization = 0.3;
  linear::Logistic model(linear::kBatchGradientAscent, 0.1, regularization, 1, kSeparable, kSeparableLabels);
  // Theta() gives access to the model's own parameters, so this sets them without learning. The
  // copy on the next line stays fixed while its neighbours are shifted.
  model.Theta() = {0.2, -0.4, 0.7};
  const std::vector<double> theta = model.Theta();
  const double h = 1e-6;
  for (int j = 0; j < 3; ++j) {
    std::vector<double> up = theta, down = theta;
    up[static_cast<size_t>(j)] += h;
    down[static_cast<size_t>(j)] -= h;
    // The intercept has no regularization term. For j = 2 the term is 0.3 * 0.7 = 0.21.
    const double penalty = j >= 1 ? regularization * theta[static_cast<size_t>(j)] : 0.0;
    double total = 0;
    for (size_t i = 0; i < kSeparable.size(); ++i) {
      // A central difference: the log-likelihood a little above and a little below theta[j],
      // divided by the distance 2h. Its error shrinks with the square of h, which leaves room for
      // the 1e-6 tolerance.
      const double numeric = (LogLikelihood(up, kSeparable[i], kSeparableLabels[i]) -
                              LogLikelihood(down, kSeparable[i], kSeparableLabels[i])) /
                             (2 * h);
      total += numeric;
      core::Result<double> dij = model.Dij(static_cast<int>(i), j);
      ASSERT_TRUE(dij.ok());
      EXPECT_NEAR(dij.value(), numeric + penalty, 1e-6) << "i " << i << " j " << j;
    }
    core::Result<double> dj = model.Dj(j);
    ASSERT_TRUE(dj.ok());
    // Dj carries the regularization term once for the whole set, while Dij carries it for each
    // row. Adding up Dij over the eight rows would therefore count it eight times.
    EXPECT_NEAR(dj.value(), total + penalty, 1e-6) << "j " << j;
  }
}

TEST(LogisticTest, ParameterIndexOutOfRangeIsRefused) {
  linear::Logistic model(linear::kBatchGradientAscent, 0.1, 0.0, 1, kSeparable, kSeparableLabels);
  // With two columns the valid indices are 0 to 2, so 3 is the first one past the end. The length
  // in the message counts columns, not parameters.
  for (int j : {3, 4, -1}) {
    const std::string expected =
        "J (" + std::to_string(j) + ") would index out of the bounds of the training set data (len: 2)";
    EXPECT_EQ(model.Dj(j).message(), expected);
    EXPECT_EQ(model.Dij(0, j).message(), expected);
  }
  // The eight rows have indices 0 to 7.
  EXPECT_FALSE(model.Dij(8, 0).ok());
  EXPECT_FALSE(model.Dij(-1, 0).ok());
}

TEST(LogisticTest, LearnRefusesBadSetUpsWithTheirTexts) {
  struct Case {
    const char* name;
    const char* method;
    Rows rows;
    std::vector<double> labels;
    std::string expected;
  };
  const std::string length_error =
      "Error: Parameter vector should be 1 longer than input vector!\n\tLength of x given: 1\n\tLength of "
      "parameters: 3\n";
  // Each case breaks one rule and is otherwise usable where possible, so the expected text can be
  // tied to that rule. In the ragged case the first row sets the parameter count to 3, and the
  // second row, of length 1, fails against it.
  const std::vector<Case> cases = {
      {"no rows", linear::kBatchGradientAscent, {}, {1}, linear::kNoExamplesError},
      {"empty first row", linear::kBatchGradientAscent, {{}, {1}}, {1, 0}, linear::kNoExamplesError},
      {"no labels", linear::kBatchGradientAscent, {{1, 2}}, {}, linear::kNoResultsError},
      {"unknown method", "Newton", {{1, 2}, {2, 1}}, {1, 0}, linear::kUnknownMethodError},
      {"ragged rows", linear::kBatchGradientAscent, {{1, 2}, {3}}, {1, 0}, length_error},
      {"labels missing for rows",
       linear::kBatchGradientAscent,
       {{1, 2}, {2, 1}},
       {1},
       "ERROR: The number of expected results (1) differs from the number of training examples (2)\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream output;
    linear::Logistic model(c.method, 0.1, 0.0, 5, c.rows, c.labels, &output);
    core::Status status = model.Learn();
    EXPECT_EQ(status.message(), c.expected) << c.name;
    // The same text must reach both the returned status and the output sink.
    EXPECT_NE(output.str().find(c.expected), std::string::npos) << c.name;
  }
}

TEST(LogisticTest, DivergingAscentIsReportedAndReturned) {
  std::ostringstream output;
  // From zeros both predictions are 0.5, so the weight's derivative is 0.5 * 10 + (-0.5) * (-10) =
  // 10. Multiplied by the step size 1e308 this exceeds the largest double, about 1.8e308, and
  // becomes infinite in the first step.
  linear::Logistic model(linear::kBatchGradientAscent, 1e308, 0.0, 3, {{10.0}, {-10.0}}, {1, 0}, &output);
  core::Status status = model.Learn();
  EXPECT_EQ(status.message(), "Sorry! Learning diverged. Some value of the parameter vector theta is ±Inf or NaN");
  EXPECT_NE(output.str().find(status.message()), std::string::npos);
}

TEST(LogisticTest, LearnWritesItsReportOnlyToTheGivenSink) {
  std::ostringstream output;
  linear::Logistic model(linear::kBatchGradientAscent, 0.1, 0.0, 3, kSeparable, kSeparableLabels, &output);
  ASSERT_TRUE(model.Learn().ok());
  // String() is called after Learn, so the report must contain the formula with the learned
  // parameters.
  EXPECT_NE(output.str().find(model.String()), std::string::npos);
  linear::Logistic silent(linear::kBatchGradientAscent, 0.1, 0.0, 3, kSeparable, kSeparableLabels);
  EXPECT_TRUE(silent.Learn().ok());
}

TEST(LogisticTest, PredictNeedsOneMoreParameterThanInputs) {
  linear::Logistic model(linear::kBatchGradientAscent, 0.1, 0.0, 1, {{1, 2}}, {1});
  EXPECT_EQ(model.Predict({1, 2, 3}).message(),
            "Error: Parameter vector should be 1 longer than input vector!\n\tLength of x given: 3\n\tLength of "
            "parameters: 3\n");
  // The length rule holds with normalisation switched on as well.
  EXPECT_FALSE(model.Predict({1}, true).ok());
}

TEST(LogisticTest, PredictWithAndWithoutNormalisation) {
  struct Case {
    std::vector<double> theta;
    std::vector<double> x;
    bool normalize;
    double z;
  };
  // Normalisation divides the row by its Euclidean length and leaves the intercept alone: {3, 4}
  // has length 5, giving 0.6 + 0.8 = 1.4 instead of 7. In the fourth case 5 / 5 = 1, so z = -1 + 2
  // = 1.
  const std::vector<Case> cases = {
      {{0, 1, 1}, {3, 4}, true, 3.0 / 5 + 4.0 / 5},
      {{0, 1, 1}, {3, 4}, false, 7.0},
      {{0.25, 1, 1}, {0, 0}, true, 0.25},  // 0/0 quotients become 0
      {{-1, 2}, {5}, true, -1 + 2.0},
      {{0.5, 2, -3}, {1, -2}, false, 0.5 + 2 + 6},
  };
  for (const Case& c : cases) {
    linear::Logistic model(linear::kBatchGradientAscent, 0.1, 0.0, 1, {c.x}, {1});
    model.Theta() = c.theta;
    const std::vector<double> row = c.x;
    core::Result<std::vector<double>> p = model.Predict(row, c.normalize);
    ASSERT_TRUE(p.ok());
    EXPECT_DOUBLE_EQ(p->front(), 1.0 / (1.0 + std::exp(-c.z)));
    // Normalising must not alter the caller's row.
    EXPECT_EQ(row, c.x);
  }
}

TEST(LogisticTest, StringShowsTheFormula) {
  linear::Logistic model(linear::kBatchGradientAscent, 0.1, 0.0, 1, {{1, 2}}, {1});
  model.Theta() = {0.5, -1.25, 2.0};
  // The intercept is printed with three decimals and the weights with five; inputs are numbered
  // from 1.
  EXPECT_EQ(model.String(), "h(θ,x) = 1 / (1 + exp(-θx))\nθx = 0.500 + -1.25000(x[1]) + 2.00000(x[2])");
  model.Theta() = {0.1234};
  EXPECT_EQ(model.String(), "h(θ,x) = 1 / (1 + exp(-θx))\nθx = 0.123 + ");
}

}  // namespace

// Overlapping classes over columns of very different scales, and a constant
// column: gradient ascent on such rows is far from its optimum in few steps.
struct Overlapping {
  Rows rows;
  std::vector<double> labels;
};
Overlapping OverlappingSet() {
  // The fixed seed repeats the same rows on each run. The sequence of normal_distribution may
  // differ between standard libraries, so the tests rely on properties of the optimum and not on
  // particular parameter values.
  std::mt19937_64 rng(17);
  std::normal_distribution<double> noise(0, 1);
  Overlapping set;
  for (int i = 0; i < 200; ++i) {
    const double a = noise(rng), b = noise(rng);
    set.rows.push_back({1000 + 300 * a, 0.01 * b, 5.0});
    // The extra noise mixes the classes, so that no line separates them cleanly and the weights
    // have a finite optimum.
    set.labels.push_back(a - 2 * b + noise(rng) > 0 ? 1 : 0);
  }
  return set;
}

// The derivatives of the log-likelihood less penalty/2 times the squared
// weights on the columns rescaled to mean 0 and deviation 1, at θ: all 0 at
// the optimum. The constant column has none.
std::vector<double> RescaledGradient(const Overlapping& set, const std::vector<double>& theta, double penalty) {
  const size_t n = set.rows.size();
  // The gradient holds the intercept and the two varying columns. The constant column is left out
  // because its deviation is 0 and would be a divisor below.
  std::vector<double> gradient(3, 0.0), mean(2, 0), deviation(2, 0);
  for (const auto& row : set.rows) {
    for (size_t j = 0; j < 2; ++j) mean[j] += row[j] / n;
  }
  for (const auto& row : set.rows) {
    for (size_t j = 0; j < 2; ++j) deviation[j] += (row[j] - mean[j]) * (row[j] - mean[j]) / n;
  }
  for (double& d : deviation) d = std::sqrt(d);
  for (size_t i = 0; i < n; ++i) {
    // The prediction uses the original rows and parameters, since rescaling the columns changes
    // how z is written but not its value.
    double z = theta[0];
    for (size_t j = 0; j < 3; ++j) z += theta[j + 1] * set.rows[i][j];
    const double residual = set.labels[i] - Sigmoid(z);
    gradient[0] += residual;
    for (size_t j = 0; j < 2; ++j) gradient[j + 1] += (set.rows[i][j] - mean[j]) / deviation[j] * residual;
  }
  // A weight on a rescaled column is the original weight times the column's deviation. With
  // deviation 300, weight 0.01 and penalty 0.5 the term is 0.5 * 0.01 * 300 = 1.5. The intercept
  // is not penalized.
  for (size_t j = 0; j < 2; ++j) gradient[j + 1] -= penalty * theta[j + 1] * deviation[j];
  return gradient;
}

TEST(LogisticTest, NewtonReachesThePenalizedOptimumOnRescaledColumns) {
  const Overlapping set = OverlappingSet();
  const double penalty = 0.5;
  linear::Logistic model(linear::kNewton, 0.1, penalty, 0, set.rows, set.labels);
  ASSERT_TRUE(model.Learn().ok());
  ASSERT_EQ(model.Theta().size(), 4u);
  EXPECT_EQ(model.Theta()[3], 0.0);  // the constant column
  for (double d : RescaledGradient(set, model.Theta(), penalty)) EXPECT_NEAR(d, 0, 1e-6);
  // The rows' own scales: the tiny column carries a large weight.
  EXPECT_GT(std::abs(model.Theta()[2]), 100 * std::abs(model.Theta()[1]));

  // One step is not yet there: the step count is honoured.
  linear::Logistic one_step(linear::kNewton, 0.1, penalty, 1, set.rows, set.labels);
  ASSERT_TRUE(one_step.Learn().ok());
  double largest = 0;
  for (double d : RescaledGradient(set, one_step.Theta(), penalty)) largest = std::max(largest, std::abs(d));
  // One component away from 0 is enough to show that the optimum has not been reached.
  EXPECT_GT(largest, 1e-3);
}

TEST(LogisticTest, NewtonStaysFiniteAndSeparatesASeparableSet) {
  // Without a penalty a separable set has no finite optimum: larger weights keep raising the
  // likelihood. The run with 0.0 therefore tests that the steps end before anything overflows.
  for (const double penalty : {0.0, 0.1}) {
    linear::Logistic model(linear::kNewton, 0.1, penalty, 0, kSeparable, kSeparableLabels);
    ASSERT_TRUE(model.Learn().ok()) << penalty;
    for (size_t i = 0; i < kSeparable.size(); ++i) {
      core::Result<std::vector<double>> p = model.Predict(kSeparable[i]);
      ASSERT_TRUE(p.ok());
      // Needed besides the class check: NaN >= 0.5 is false, so a NaN prediction would pass as
      // correct for the rows labelled 0.
      EXPECT_TRUE(std::isfinite(p->front()));
      EXPECT_EQ(p->front() >= 0.5, kSeparableLabels[i] == 1) << penalty << " row " << i;
    }
  }
}
