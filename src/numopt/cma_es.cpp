#include "numopt/cma_es.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>

#include "numopt/pcg.h"

namespace numopt {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxCondition = 1e14;

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Learning rates and weights of the strategy for n dimensions and lambda offspring.
struct Strategy {
  explicit Strategy(size_t dimensions, unsigned offspring) : n(static_cast<double>(dimensions)), lambda(offspring) {
    mu = lambda / 2;
    weights.resize(mu);
    for (unsigned i = 0; i < mu; ++i) weights[i] = std::log((lambda + 1) / 2.0) - std::log(i + 1.0);
    weights /= weights.sum();
    mu_eff = 1.0 / weights.squaredNorm();
    c_c = (4 + mu_eff / n) / (n + 4 + 2 * mu_eff / n);
    c_sigma = (mu_eff + 2) / (n + mu_eff + 5);
    c_1 = 2 / ((n + 1.3) * (n + 1.3) + mu_eff);
    c_mu = std::min(1 - c_1, 2 * (mu_eff - 2 + 1 / mu_eff) / ((n + 2) * (n + 2) + mu_eff));
    d_sigma = 1 + 2 * std::max(0.0, std::sqrt((mu_eff - 1) / (n + 1)) - 1) + c_sigma;
    chi_n = std::sqrt(n) * (1 - 1 / (4 * n) + 1 / (21 * n * n));
  }

  double n;
  unsigned lambda;
  unsigned mu;
  VectorXd weights;
  double mu_eff, c_c, c_sigma, c_1, c_mu, d_sigma, chi_n;
};

// The covariance C = A A^T kept as A and A^-1.
class CholeskyFactor {
 public:
  explicit CholeskyFactor(size_t n) : a_(MatrixXd::Identity(n, n)), a_inv_(MatrixXd::Identity(n, n)) {}

  const MatrixXd& A() const { return a_; }
  const MatrixXd& Inverse() const { return a_inv_; }

  // C <- factor * C.
  void Scale(double factor) {
    const double root = std::sqrt(factor);
    a_ *= root;
    a_inv_ /= root;
  }

  // C <- C + beta v v^T, beta >= 0. With w = A^-1 v the new factor is
  // A (I + g w w^T), g = (sqrt(1 + beta |w|^2) - 1) / |w|^2, whose inverse
  // follows from Sherman-Morrison.
  void AddRankOne(const VectorXd& v, double beta) {
    const VectorXd w = a_inv_ * v;
    const double w2 = w.squaredNorm();
    if (!(w2 > 0) || !(beta > 0) || !std::isfinite(w2)) return;
    const double s = std::sqrt(1 + beta * w2);
    const double g = (s - 1) / w2;
    a_.noalias() += g * v * w.transpose();  // A w = v
    const Eigen::RowVectorXd w_a_inv = w.transpose() * a_inv_;
    a_inv_.noalias() -= (g / s) * w * w_a_inv;
  }

  // Largest standard deviation along a coordinate axis (sqrt of max C_ii).
  double MaxAxisDeviation() const { return std::sqrt(a_.rowwise().squaredNorm().maxCoeff()); }

  // Whether the condition number of C exceeds limit. The singular value
  // decomposition behind Condition() costs as much as scoring a generation, so
  // a cheap bound answers first: cond(A) <= |A|_F |A^-1|_F, hence cond(C) is
  // at most the square of that. Only a bound within a wide margin of the limit
  // (10^4, far beyond the rounding of the kept inverse) settles the question;
  // otherwise the decomposition decides, so every stop falls exactly where
  // Condition() alone would put it.
  bool ConditionAbove(double limit) const {
    const double bound = a_.norm() * a_inv_.norm();
    if (std::isfinite(bound) && bound * bound <= limit * 1e-4) return false;
    return Condition() > limit;
  }

  // Condition number of C, from the singular values of A.
  double Condition() const {
    const VectorXd singular = a_.jacobiSvd().singularValues();
    const double smallest = singular.minCoeff();
    if (!(smallest > 0)) return kInf;
    const double ratio = singular.maxCoeff() / smallest;
    return ratio * ratio;
  }

  bool Finite() const { return a_.allFinite() && a_inv_.allFinite(); }

 private:
  MatrixXd a_;
  MatrixXd a_inv_;
};

std::vector<double> ToStd(const VectorXd& v) { return std::vector<double>(v.data(), v.data() + v.size()); }

core::Status CheckInputs(const Objective& objective, const std::vector<double>& start,
                         const CmaEsSettings& settings) {
  if (!objective) return core::Error("cma-es: no objective given");
  if (start.empty()) return core::Error("cma-es: the start point has no coordinates");
  for (double value : start) {
    if (!std::isfinite(value)) return core::Error("cma-es: the start point holds a non-finite value");
  }
  if (settings.Population == 1) return core::Error("cma-es: the population must be at least 2");
  if (!(settings.InitialStepSize > 0) || !std::isfinite(settings.InitialStepSize)) {
    return core::Error("cma-es: the initial step size must be positive and finite");
  }
  if (!(settings.FunctionTolerance >= 0) || !(settings.StepTolerance >= 0) || !(settings.ProgressTolerance >= 0)) {
    return core::Error("cma-es: tolerances must not be negative");
  }
  return core::Status::Ok();
}

}  // namespace

void RunInOrder(size_t count, const std::function<void(size_t)>& score) {
  for (size_t i = 0; i < count; ++i) score(i);
}

unsigned DefaultPopulation(size_t dimensions) {
  return 15 + static_cast<unsigned>(std::floor(3 * std::log(static_cast<double>(std::max<size_t>(dimensions, 1)))));
}

std::string StopReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::kFunctionTolerance:
      return "function values converged";
    case StopReason::kStepTolerance:
      return "step size below tolerance";
    case StopReason::kIterationLimit:
      return "iteration limit reached";
    case StopReason::kEvaluationLimit:
      return "evaluation limit reached";
    case StopReason::kIllConditioned:
      return "covariance ill-conditioned";
    case StopReason::kNoProgress:
      return "no progress";
  }
  return "unknown";
}

core::Result<CmaEsResult> MinimizeCmaEsChol(const Objective& objective, const std::vector<double>& start,
                                            const CmaEsSettings& settings) {
  RETURN_IF_ERROR(CheckInputs(objective, start, settings));
  const size_t n = start.size();
  const unsigned lambda = settings.Population != 0 ? settings.Population : DefaultPopulation(n);
  const unsigned max_iterations =
      settings.MaxIterations != 0 ? settings.MaxIterations : static_cast<unsigned>(100 * (n + 5));
  const size_t history_length = 10 + static_cast<size_t>(std::ceil(30.0 * static_cast<double>(n) / lambda));
  const Strategy s(n, lambda);
  Pcg rng(settings.Seed1, settings.Seed2);

  CmaEsResult result;
  result.Population = lambda;
  // Counts a scored point and keeps it when it is the best so far.
  auto record = [&](const std::vector<double>& x, double value) {
    ++result.Evaluations;
    const double f = std::isnan(value) ? kInf : value;
    if (f < result.F) {
      result.F = f;
      result.X = x;
    }
    return f;
  };
  auto evaluate = [&](const VectorXd& x) {
    const std::vector<double> point = ToStd(x);
    return record(point, objective(point));
  };
  const GenerationRunner& runner = settings.Runner ? settings.Runner : GenerationRunner(RunInOrder);
  auto evaluations_exhausted = [&] {
    return settings.MaxEvaluations != 0 && result.Evaluations >= settings.MaxEvaluations;
  };

  VectorXd mean = Eigen::Map<const VectorXd>(start.data(), static_cast<Eigen::Index>(n));
  result.X = start;
  result.F = kInf;
  evaluate(mean);

  double sigma = settings.InitialStepSize;
  CholeskyFactor factor(n);
  VectorXd p_sigma = VectorXd::Zero(static_cast<Eigen::Index>(n));
  VectorXd p_c = VectorXd::Zero(static_cast<Eigen::Index>(n));
  MatrixXd z(static_cast<Eigen::Index>(n), lambda);
  MatrixXd y(static_cast<Eigen::Index>(n), lambda);
  std::vector<double> values(lambda);
  std::vector<std::vector<double>> points(lambda, std::vector<double>(n));
  std::vector<double> scores(lambda);
  const std::function<void(size_t)> score = [&](size_t k) { scores[k] = objective(points[k]); };
  std::vector<unsigned> order(lambda);
  std::deque<double> best_history;
  std::deque<double> progress_history;  // best value so far after each generation

  result.Reason = StopReason::kIterationLimit;
  for (unsigned iteration = 0; iteration < max_iterations; ++iteration) {
    result.Iterations = iteration + 1;
    // Sample the generation, score it as one batch, then take the scores in order.
    for (unsigned k = 0; k < lambda; ++k) {
      for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(n); ++i) z(i, k) = rng.NormFloat64();
      y.col(k) = factor.A() * z.col(k);
      Eigen::Map<VectorXd>(points[k].data(), static_cast<Eigen::Index>(n)) = mean + sigma * y.col(k);
    }
    runner(lambda, score);
    for (unsigned k = 0; k < lambda; ++k) values[k] = record(points[k], scores[k]);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return values[a] < values[b]; });

    if (!std::isfinite(values[order[0]])) {
      // Nothing here can be scored: pull the search in towards the mean.
      sigma /= 2;
    } else {
      VectorXd y_w = VectorXd::Zero(static_cast<Eigen::Index>(n));
      VectorXd z_w = VectorXd::Zero(static_cast<Eigen::Index>(n));
      for (unsigned i = 0; i < s.mu; ++i) {
        y_w += s.weights[i] * y.col(order[i]);
        z_w += s.weights[i] * z.col(order[i]);
      }
      mean += sigma * y_w;

      p_sigma = (1 - s.c_sigma) * p_sigma + std::sqrt(s.c_sigma * (2 - s.c_sigma) * s.mu_eff) * z_w;
      const double correction = std::sqrt(1 - std::pow(1 - s.c_sigma, 2.0 * (iteration + 1)));
      const bool h_sigma = p_sigma.norm() / correction < (1.4 + 2 / (s.n + 1)) * s.chi_n;
      p_c = (1 - s.c_c) * p_c;
      if (h_sigma) p_c += std::sqrt(s.c_c * (2 - s.c_c) * s.mu_eff) * y_w;

      // C <- (1 - c1 - cmu + c1 delta) C + c1 p_c p_c^T + cmu sum w_i y_i y_i^T
      const double delta = h_sigma ? 0.0 : s.c_c * (2 - s.c_c);
      factor.Scale(1 - s.c_1 - s.c_mu + s.c_1 * delta);
      factor.AddRankOne(p_c, s.c_1);
      for (unsigned i = 0; i < s.mu; ++i) factor.AddRankOne(y.col(order[i]), s.c_mu * s.weights[i]);

      sigma *= std::exp(std::min(1.0, (s.c_sigma / s.d_sigma) * (p_sigma.norm() / s.chi_n - 1)));
      // A flat stretch of finite values carries no ranking; widen the search.
      const unsigned flat_rank = static_cast<unsigned>(std::ceil(0.7 * lambda)) - 1;
      if (values[order[0]] == values[order[flat_rank]]) sigma *= std::exp(0.2 + s.c_sigma / s.d_sigma);
    }

    if (evaluations_exhausted()) {
      result.Reason = StopReason::kEvaluationLimit;
      break;
    }
    if (!std::isfinite(sigma) || !mean.allFinite() || !factor.Finite() || factor.ConditionAbove(kMaxCondition)) {
      result.Reason = StopReason::kIllConditioned;
      break;
    }
    if (sigma * factor.MaxAxisDeviation() < settings.StepTolerance * settings.InitialStepSize) {
      result.Reason = StopReason::kStepTolerance;
      break;
    }
    if (settings.ProgressGenerations != 0) {
      progress_history.push_back(result.F);
      if (progress_history.size() > settings.ProgressGenerations) {
        const double gain = progress_history.front() - result.F;
        progress_history.pop_front();
        if (std::isfinite(result.F) && gain <= settings.ProgressTolerance * std::abs(result.F)) {
          result.Reason = StopReason::kNoProgress;
          break;
        }
      }
    }
    best_history.push_back(values[order[0]]);
    if (best_history.size() > history_length) best_history.pop_front();
    if (best_history.size() == history_length) {
      // Points the objective cannot score are not part of the landscape's spread.
      double worst_finite = values[order[0]];
      for (double value : values) {
        if (std::isfinite(value)) worst_finite = std::max(worst_finite, value);
      }
      const auto [low, high] = std::minmax_element(best_history.begin(), best_history.end());
      const double spread = std::max(*high, worst_finite) - std::min(*low, values[order[0]]);
      if (spread <= settings.FunctionTolerance * std::max(1.0, std::abs(result.F))) {
        result.Reason = StopReason::kFunctionTolerance;
        break;
      }
    }
  }
  // The mean is often better than any single sample once the search has settled.
  if (mean.allFinite() && !evaluations_exhausted()) evaluate(mean);
  return result;
}

}  // namespace numopt
