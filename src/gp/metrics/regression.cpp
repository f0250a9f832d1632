// Regression metrics and the log loss: weighted means of a per-row loss.
#include <algorithm>
#include <cmath>

#include "gp/metrics/metric.h"
#include "gp/metrics/pearson.h"

namespace symreg::metrics {
namespace {

double WeightAt(const std::vector<double>* weights, size_t i) { return weights ? (*weights)[i] : 1.0; }

// Σ w_i·loss(y_i, ŷ_i) / Σ w_i
template <typename Loss>
double WeightedMean(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                    const std::vector<double>* weights, Loss loss) {
  // yPred, and weights when given, must hold at least yTrue.size() entries, as the loop indexes
  // them unchecked. Empty input gives 0 / 0, a NaN.
  double sum = 0, sumWeights = 0;
  for (size_t i = 0; i < yTrue.size(); ++i) {
    const double w = WeightAt(weights, i);
    sum += w * loss(yTrue[i], yPred[i]);
    sumWeights += w;
  }
  return sum / sumWeights;
}

double SquaredError(double y, double p) { return (y - p) * (y - p); }

// With p = 1 and y = 1 the term (1 - y) * log(1 - p) would be 0 * -inf, a NaN for a perfect
// prediction; these bounds rule that out.
constexpr double kMinProbability = 0.00001;
constexpr double kMaxProbability = 0.99999;

}  // namespace

core::Result<double> MAE::Score(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                                const std::vector<double>* weights) const {
  return WeightedMean(yTrue, yPred, weights, [](double y, double p) { return std::fabs(y - p); });
}

// Equal values take the -1 branch; |y - p| has no single slope there.
double MAE::Gradient(double yTrue, double yPred) const { return yTrue < yPred ? 1.0 : -1.0; }

core::Result<double> MSE::Score(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                                const std::vector<double>* weights) const {
  return WeightedMean(yTrue, yPred, weights, SquaredError);
}

double MSE::Gradient(double yTrue, double yPred) const { return 2 * (yPred - yTrue); }

core::Result<double> RMSE::Score(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                                 const std::vector<double>* weights) const {
  // The root is taken after averaging: unweighted errors of 1 and 7 give sqrt((1 + 49) / 2) = 5,
  // where MAE gives 4.
  return std::pow(WeightedMean(yTrue, yPred, weights, SquaredError), 0.5);
}

core::Result<double> R2::Score(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                               const std::vector<double>* weights) const {
  // yTrue fills both arguments because the lambda ignores the second.
  const double mean = WeightedMean(yTrue, yTrue, weights, [](double y, double) { return y; });
  double residual = 0, total = 0;
  for (size_t i = 0; i < yTrue.size(); ++i) {
    const double w = WeightAt(weights, i);
    residual += w * SquaredError(yPred[i], yTrue[i]);
    total += w * SquaredError(yTrue[i], mean);
  }
  // Unweighted yTrue {1, 2, 3} and yPred {1, 2, 4} give residual 1, total 2 and score 0.5. A total
  // of 0 gives -inf, or NaN when the residual is 0 too.
  return 1 - residual / total;
}

core::Result<double> AbsolutePearson::Score(const std::vector<double>& yTrue,
                                            const std::vector<double>& yPred,
                                            const std::vector<double>* weights) const {
  // Without the sign, yPred and -yPred score alike; a NaN passes through.
  return std::fabs(WeightedPearson(yTrue, yPred, weights));
}

core::Result<double> LogLoss::Score(const std::vector<double>& yTrue, const std::vector<double>& yPred,
                                    const std::vector<double>* weights) const {
  // Clipping keeps both logarithms finite.
  return -WeightedMean(yTrue, yPred, weights, [](double y, double p) {
    p = std::clamp(p, kMinProbability, kMaxProbability);
    return y * std::log(p) + (1 - y) * std::log(1 - p);
  });
}

// The slope by the raw score z where p = sigmoid(z); the slope by p itself would be (p - y) / (p *
// (1 - p)).
double LogLoss::Gradient(double yTrue, double yPred) const { return yPred - yTrue; }

}  // namespace symreg::metrics
