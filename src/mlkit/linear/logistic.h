// Binary logistic regression fitted by gradient ascent on the log-likelihood.
// A Logistic is a plain value owned by one thread.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/status.h"
#include "mlkit/base/ascent.h"

namespace linear {

inline constexpr const char* kBatchGradientAscent = "Batch Gradient Ascent";
inline constexpr const char* kStochasticGradientDescent = "Stochastic Gradient Descent";
// Newton steps on the log-likelihood less regularization/2 times the squared
// weights (not the intercept), the weights taken on columns rescaled to mean 0
// and standard deviation 1 (θ is then given for the rows as they are). Stops
// once a step changes the objective by less than kNewtonTolerance of it, after
// maxIterations steps (0: kNewtonDefaultSteps) at most. The learning rate is
// not used.
inline constexpr const char* kNewton = "Penalized Newton";
inline constexpr int kNewtonDefaultSteps = 50;
inline constexpr double kNewtonTolerance = 1e-9;

inline constexpr const char* kNoExamplesError = "ERROR: Attempting to learn with no training examples!\n";
inline constexpr const char* kNoResultsError =
    "ERROR: Attempting to learn with no expected results! This isn't an unsupervised model!! You'll need "
    "to include data before you learn :)\n";
inline constexpr const char* kUnknownMethodError =
    "Chose a training method not implemented for Logistic regression";

class Logistic : public base::StochasticAscendable {
 public:
  // θ starts as zeros: the intercept plus one weight per column of the first
  // training row. output receives the training report; nullptr discards it.
  Logistic(std::string method, double alpha, double regularization, int maxIterations,
           std::vector<std::vector<double>> trainingSet, std::vector<double> expectedResults,
           std::ostream* output = nullptr);

  // Fits θ with the configured method. Fails without examples, without
  // labels, with an unknown method, on rows whose length does not match θ,
  // or when the ascent fails; every failure is also written to the output.
  core::Status Learn();

  // {probability of class 1} for one row: 1 / (1 + e^(−z)), z = θ0 + Σ θ(i+1)·xi.
  // With normalize, the row is first scaled (in a copy) to unit Euclidean
  // length, non-finite quotients becoming 0. θ must be one longer than x.
  core::Result<std::vector<double>> Predict(const std::vector<double>& x, bool normalize = false) const;

  // "h(θ,x) = 1 / (1 + exp(-θx))\nθx = <θ0> + <θ1>(x[1]) + ...".
  std::string String() const;

  double LearningRate() const override { return alpha_; }
  int MaxIterations() const override { return maxIterations_; }
  std::vector<double>& Theta() override { return parameters_; }
  const std::vector<double>& Theta() const { return parameters_; }
  const std::vector<std::vector<double>>& Examples() const override { return trainingSet_; }

  // Σ over examples i of xij·(yi − h(xi)) with xi0 = 1, plus regularization·θj for j ≥ 1.
  core::Result<double> Dj(int j) const override;
  // The same term for example i alone.
  core::Result<double> Dij(int i, int j) const override;

  void SetOutput(std::ostream* output) { output_ = output; }

 private:
  core::Result<double> Probability(const std::vector<double>& x) const;
  core::Status NewtonFit();
  core::Result<double> ExampleTerm(int i, int j) const;
  core::Status CheckIndex(int j) const;
  core::Status CheckShapes() const;
  void Report(const std::string& text) const;

  double alpha_;
  double regularization_;
  int maxIterations_;
  std::string method_;
  std::vector<std::vector<double>> trainingSet_;
  std::vector<double> expectedResults_;
  std::vector<double> parameters_;  // θ
  std::ostream* output_;
};

}  // namespace linear
