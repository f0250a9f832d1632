/*
 * Fits a binary logistic model and applies it to input vectors. Learn validates the data, then
 * picks a fitting routine by method name: the two ascent routines call back into Dj or Dij, while
 * NewtonFit works out its own derivatives. Either way the result is in parameters_, with the
 * intercept first, so input column j belongs to parameter j + 1. Probability reads these weights
 * for both training and prediction.
 */
#include "mlkit/linear/logistic.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "core/numtext.h"

namespace linear {
namespace {

std::string LengthError(size_t x_length, size_t parameters_length) {
  return fmt::sprintf(
      "Error: Parameter vector should be 1 longer than input vector!\n\tLength of x given: %d\n\tLength of "
      "parameters: %d\n",
      x_length, parameters_length);
}

// Solves a·d = b for a symmetric positive definite a (Cholesky, in place);
// false when a is not positive definite.
bool SolveSymmetric(std::vector<std::vector<double>>& a, std::vector<double>& b) {
  // Only the lower triangle of a is read, and it is overwritten by the factor L; b ends up holding
  // the solution. For a = [[4, 2], [2, 5]] and b = [8, 8], L has rows (2) and (1, 2), the forward
  // pass gives [4, 2] and the backward pass [1.5, 1].
  const size_t n = b.size();
  for (size_t j = 0; j < n; ++j) {
    double diagonal = a[j][j];
    for (size_t k = 0; k < j; ++k) diagonal -= a[j][k] * a[j][k];
    // Written as a negation so that a NaN pivot is refused too.
    if (!(diagonal > 0)) return false;
    a[j][j] = std::sqrt(diagonal);
    for (size_t i = j + 1; i < n; ++i) {
      double v = a[i][j];
      for (size_t k = 0; k < j; ++k) v -= a[i][k] * a[j][k];
      a[i][j] = v / a[j][j];
    }
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < i; ++k) b[i] -= a[i][k] * b[k];
    b[i] /= a[i][i];
  }
  // The backward pass uses L transposed, hence a[k][i]. Testing i-- > 0 lets the unsigned index
  // reach 0 without wrapping round.
  for (size_t i = n; i-- > 0;) {
    for (size_t k = i + 1; k < n; ++k) b[i] -= a[k][i] * b[k];
    b[i] /= a[i][i];
  }
  return true;
}

// log(1 + e^z) without overflow.
double Softplus(double z) { return z > 0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z)); }

}  // namespace

// The parameters start at zero, one per column of the first row plus the intercept; an empty set
// leaves the intercept alone. Their number is taken from the stored trainingSet_, as the argument
// has been moved from, so that member must be declared before parameters_.
Logistic::Logistic(std::string method, double alpha, double regularization, int maxIterations,
                   std::vector<std::vector<double>> trainingSet, std::vector<double> expectedResults,
                   std::ostream* output)
    : alpha_(alpha),
      regularization_(regularization),
      maxIterations_(maxIterations),
      method_(std::move(method)),
      trainingSet_(std::move(trainingSet)),
      expectedResults_(std::move(expectedResults)),
      parameters_(trainingSet_.empty() ? 1 : trainingSet_.front().size() + 1, 0.0),
      output_(output) {}

void Logistic::Report(const std::string& text) const {
  if (output_ != nullptr) *output_ << text;
}

core::Status Logistic::CheckShapes() const {
  if (expectedResults_.size() != trainingSet_.size()) {
    return core::Error(fmt::sprintf(
        "ERROR: The number of expected results (%d) differs from the number of training examples (%d)\n",
        expectedResults_.size(), trainingSet_.size()));
  }
  // The parameter count comes from the first row, so this finds rows of uneven length. NewtonFit
  // indexes every row by the first one's width and relies on it.
  for (const std::vector<double>& row : trainingSet_) {
    if (row.size() + 1 != parameters_.size()) {
      return core::Error(LengthError(row.size(), parameters_.size()));
    }
  }
  return core::Status::Ok();
}

core::Status Logistic::Learn() {
  // The empty cases come first because the code below calls front() on the training set.
  if (trainingSet_.empty() || trainingSet_.front().empty()) {
    Report(kNoExamplesError);
    return core::Error(kNoExamplesError);
  }
  if (expectedResults_.empty()) {
    Report(kNoResultsError);
    return core::Error(kNoResultsError);
  }
  if (core::Status shapes = CheckShapes(); !shapes.ok()) {
    Report(shapes.message());
    return shapes;
  }

  Report(fmt::sprintf(
      "Training:\n\tModel: Logistic (Binary) Classification\n\tOptimization Method: %s\n\tTraining "
      "Examples: %d\n\tFeatures: %d\n\tLearning Rate α: %s\n\tRegularization Parameter λ: %s\n...\n\n",
      method_, trainingSet_.size(), trainingSet_.front().size(), core::FormatV(alpha_),
      core::FormatV(regularization_)));

  core::Status status;
  if (method_ == kBatchGradientAscent) {
    status = base::GradientAscent(*this);
  } else if (method_ == kNewton) {
    status = NewtonFit();
  } else if (method_ == kStochasticGradientDescent) {
    status = base::StochasticGradientAscent(*this);
  } else {
    status = core::Error(kUnknownMethodError);
  }
  if (!status.ok()) {
    Report("ERROR: Error while learning –\n\t" + status.message() + "\n\n");
    return status;
  }
  Report("Training Completed.\n" + String() + "\n\n");
  return core::Status::Ok();
}

// Maximises the penalised log-likelihood by Newton steps on rescaled columns, starting from zero
// weights whatever parameters_ holds. The learning rate plays no part, and parameters_ is replaced
// only at the end, so a failed fit leaves it as it was.
core::Status Logistic::NewtonFit() {
  const size_t n = trainingSet_.size(), inputs = trainingSet_.front().size(), p = inputs + 1;
  // Columns rescaled to mean 0 and deviation 1; a constant column gets weight 0.
  std::vector<double> mean(inputs, 0), deviation(inputs, 0);
  for (const auto& row : trainingSet_) {
    for (size_t j = 0; j < inputs; ++j) mean[j] += row[j] / static_cast<double>(n);
  }
  for (const auto& row : trainingSet_) {
    for (size_t j = 0; j < inputs; ++j) deviation[j] += (row[j] - mean[j]) * (row[j] - mean[j]);
  }
  for (double& d : deviation) d = std::sqrt(d / static_cast<double>(n));
  // Column 0 keeps its 1.0 as the intercept's input. An input column holding 1 and 3 has mean 2
  // and deviation 1, and becomes -1 and 1.
  std::vector<std::vector<double>> z(n, std::vector<double>(p, 1.0));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < inputs; ++j) {
      z[i][j + 1] = deviation[j] > 1e-12 ? (trainingSet_[i][j] - mean[j]) / deviation[j] : 0.0;
    }
  }
  // A negative setting counts as 0, since it could stop the matrix below from being positive
  // definite.
  const double penalty = std::max(0.0, regularization_);
  std::vector<double> beta(p, 0.0), score(n);
  // Besides returning the total, each call overwrites score with the scores for b, which the next
  // derivative pass reads.
  const auto objective = [&](const std::vector<double>& b) {
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
      double s = 0;
      for (size_t j = 0; j < p; ++j) s += b[j] * z[i][j];
      score[i] = s;
      // y·s − log(1 + e^s): the log-likelihood of one example.
      total += expectedResults_[i] * s - Softplus(s);
    }
    for (size_t j = 1; j < p; ++j) total -= 0.5 * penalty * b[j] * b[j];
    return total;
  };
  // This call must come before the loop, as it also fills score for the starting weights.
  double current = objective(beta);
  const int steps = maxIterations_ > 0 ? maxIterations_ : kNewtonDefaultSteps;
  for (int step = 0; step < steps; ++step) {
    std::vector<double> gradient(p, 0.0);
    std::vector<std::vector<double>> hessian(p, std::vector<double>(p, 0.0));
    for (size_t i = 0; i < n; ++i) {
      // h is the predicted probability, w the example's curvature weight and r its residual. At
      // score 0 with an expected result of 1 they are 0.5, 0.25 and 0.5.
      const double h = 1 / (1 + std::exp(-score[i])), w = h * (1 - h), r = expectedResults_[i] - h;
      for (size_t j = 0; j < p; ++j) {
        gradient[j] += z[i][j] * r;
        const double wz = w * z[i][j];
        // Only the lower triangle is filled, which is all that SolveSymmetric reads.
        for (size_t k = 0; k <= j; ++k) hessian[j][k] += wz * z[i][k];
      }
    }
    // A small ridge keeps the system solvable on separable rows and constant columns.
    for (size_t j = 0; j < p; ++j) {
      // The intercept is left out of the penalty, here as in objective.
      if (j >= 1) gradient[j] -= penalty * beta[j];
      hessian[j][j] += (j >= 1 ? penalty : 0.0) + 1e-9;
    }
    // On success gradient no longer holds the gradient but the Newton step. On failure the weights
    // accepted so far are kept.
    if (!SolveSymmetric(hessian, gradient)) break;
    // Halve the step until the objective does not fall (score then holds the
    // accepted weights' scores).
    double scale = 1, next_value = current;
    std::vector<double> next(p);
    bool improved = false;
    // Tries the full step, then a half, a quarter and so on, up to 30 times. A non-finite
    // objective counts as no improvement. If no try succeeds, score belongs to a rejected point,
    // but the loop ends before it is read again.
    for (int halving = 0; halving < 30 && !improved; ++halving, scale /= 2) {
      for (size_t j = 0; j < p; ++j) next[j] = beta[j] + scale * gradient[j];
      next_value = objective(next);
      improved = std::isfinite(next_value) && next_value >= current;
    }
    if (!improved) break;
    beta = next;
    const double change = next_value - current;
    current = next_value;
    // The tolerance is relative to the objective's size; the added 1 keeps the threshold from
    // vanishing when the objective is near 0.
    if (change <= kNewtonTolerance * (1 + std::abs(current))) break;
  }
  std::vector<double> theta(p, 0.0);
  theta[0] = beta[0];
  // Turns the weights back into the units of the raw inputs, as b·(x − m)/d equals (b/d)·x −
  // (b/d)·m. With intercept 1, weight 2, mean 3 and deviation 4, the input weight is 0.5 and the
  // intercept 1 − 1.5 = -0.5. Constant columns keep weight 0.
  for (size_t j = 0; j < inputs; ++j) {
    if (deviation[j] <= 1e-12) continue;
    theta[j + 1] = beta[j + 1] / deviation[j];
    theta[0] -= theta[j + 1] * mean[j];
  }
  for (double v : theta) {
    if (!std::isfinite(v)) return core::Error(base::kDivergedError);
  }
  parameters_ = std::move(theta);
  return core::Status::Ok();
}

core::Result<double> Logistic::Probability(const std::vector<double>& x) const {
  if (parameters_.size() != x.size() + 1) {
    return core::Error(LengthError(x.size(), parameters_.size()));
  }
  double z = parameters_[0];
  for (size_t i = 0; i < x.size(); ++i) z += parameters_[i + 1] * x[i];
  return 1.0 / (1.0 + std::exp(-z));
}

core::Result<std::vector<double>> Logistic::Predict(const std::vector<double>& x, bool normalize) const {
  if (!normalize) {
    ASSIGN_OR_RETURN(double p, Probability(x));
    return std::vector<double>{p};
  }
  double sum = 0;
  for (double v : x) sum += v * v;
  const double norm = std::sqrt(sum);
  std::vector<double> scaled(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    // Divides by the Euclidean length, so (3, 4) becomes (0.6, 0.8). An all-zero x gives 0/0,
    // which is replaced by 0 and leaves only the intercept to decide.
    const double q = x[i] / norm;
    scaled[i] = std::isfinite(q) ? q : 0.0;
  }
  ASSIGN_OR_RETURN(double p, Probability(scaled));
  return std::vector<double>{p};
}

core::Status Logistic::CheckIndex(int j) const {
  // j counts parameters, not columns, so with 3 input columns 0 to 3 are valid.
  if (j < 0 || static_cast<size_t>(j) >= parameters_.size()) {
    const size_t columns = trainingSet_.empty() ? 0 : trainingSet_.front().size();
    return core::Error(fmt::sprintf("J (%d) would index out of the bounds of the training set data (len: %d)",
                                    j, columns));
  }
  return core::Status::Ok();
}

// xij·(yi − h(xi)) for one example, without the regularisation term.
core::Result<double> Logistic::ExampleTerm(int i, int j) const {
  const std::vector<double>& row = trainingSet_[static_cast<size_t>(i)];
  if (static_cast<size_t>(i) >= expectedResults_.size()) {
    return core::Error(fmt::sprintf("ERROR: Training example %d has no expected result\n", i));
  }
  ASSIGN_OR_RETURN(double h, Probability(row));
  // Parameter 0 has the constant input 1; the others are shifted by one against the row.
  const double xij = j == 0 ? 1.0 : row[static_cast<size_t>(j - 1)];
  return xij * (expectedResults_[static_cast<size_t>(i)] - h);
}

core::Result<double> Logistic::Dj(int j) const {
  RETURN_IF_ERROR(CheckIndex(j));
  double sum = 0;
  for (size_t i = 0; i < trainingSet_.size(); ++i) {
    ASSIGN_OR_RETURN(double term, ExampleTerm(static_cast<int>(i), j));
    sum += term;
  }
  if (j >= 1) sum += regularization_ * parameters_[static_cast<size_t>(j)];
  return sum;
}

core::Result<double> Logistic::Dij(int i, int j) const {
  RETURN_IF_ERROR(CheckIndex(j));
  // ExampleTerm indexes the row without a check of its own, so i has to be tested before the call.
  if (i < 0 || static_cast<size_t>(i) >= trainingSet_.size()) {
    return core::Error(fmt::sprintf("I (%d) would index out of the bounds of the training set data (len: %d)",
                                    i, trainingSet_.size()));
  }
  ASSIGN_OR_RETURN(double term, ExampleTerm(i, j));
  if (j >= 1) term += regularization_ * parameters_[static_cast<size_t>(j)];
  return term;
}

std::string Logistic::String() const {
  std::string text = "h(θ,x) = 1 / (1 + exp(-θx))\nθx = ";
  if (parameters_.empty()) return text;
  text += fmt::sprintf("%.3f + ", parameters_[0]);
  // Inputs are numbered from 1 in the text: parameters 0.5 and 2 print as "0.500 + 2.00000(x[1])".
  for (size_t j = 1; j < parameters_.size(); ++j) {
    if (j > 1) text += " + ";
    text += fmt::sprintf("%.5f(x[%d])", parameters_[j], j);
  }
  return text;
}

}  // namespace linear
