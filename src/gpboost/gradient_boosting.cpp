/*
 * Trains and evaluates an additive model in which each round's program approximates the gradient
 * of the loss and is subtracted with a step length. Fit keeps running predictions for the training
 * and validation rows, appends to Programs, Steps and the score lists round by round, and may cut
 * them back to the best round. Predict and PredictRow replay the same sum from YMean, LearningRate
 * and those lists, so entries at one index belong together. Loss has to be set before Fit, for
 * instance from ParseLoss.
 */
#include "gpboost/gradient_boosting.h"

#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "gpestimator/gp.h"

namespace symreg::meta {
namespace {

// "%02d:%02d:%02d" of the whole seconds since start.
std::string ElapsedText(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Rounds to the nearest second instead of cutting: 3725.4 s gives 01:02:05 and 59.6 s gives
  // 00:01:00. Hours do not wrap at 24.
  const long long seconds = std::llround(std::chrono::duration<double>(elapsed).count());
  return fmt::sprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The columns of X listed in cols.
op::Matrix SelectColumns(const op::Matrix& X, const std::vector<unsigned>& cols) {
  op::Matrix selected;
  selected.reserve(cols.size());
  // A column number beyond X becomes an empty column instead of being skipped, so the later
  // columns keep their positions: {5, 0} on a two-column X gives an empty column, then X[0].
  for (unsigned c : cols) selected.push_back(c < X.size() ? X[c] : std::vector<double>{});
  return selected;
}

template <typename T>
void KeepFirst(std::vector<T>& list, size_t n) {
  // Only ever shortens. A plain resize would pad a list that is empty, such as ValScores without a
  // validation set, with made-up entries.
  if (list.size() > n) list.resize(n);
}

}  // namespace

core::Status ErrNotDifferentiable(const std::string& name) {
  return core::Error(fmt::sprintf(
      "The '%s' metric can't be used for gradient boosting because it is not differentiable", name));
}

core::Result<std::shared_ptr<const metrics::DiffMetric>> ParseLoss(const std::string& name) {
  ASSIGN_OR_RETURN(const metrics::MetricPtr metric, metrics::ParseMetric(name, 1));
  // The cast yields null for a metric without gradients; otherwise loss shares ownership with
  // metric.
  auto loss = std::dynamic_pointer_cast<const metrics::DiffMetric>(metric);
  if (!loss) return ErrNotDifferentiable(metric->String());
  return loss;
}

core::Status GradientBoosting::Fit(const op::Matrix& X, const std::vector<double>& Y, const std::vector<double>* W,
                                   const op::Matrix* XVal, const std::vector<double>* YVal,
                                   const std::vector<double>* WVal, bool verbose) {
  if (!Loss) return core::Error("Gradient boosting needs a loss metric");
  if (Loss->Classification()) return core::Error("Gradient boosting supports regression losses only");
  // Both shares default to 0, so a caller has to set them to 1 explicitly.
  if (RowSampling != 1 || ColSampling != 1) {
    return core::Error("Gradient boosting uses all rows and columns (sampling 1)");
  }
  if (Y.empty()) return core::Error("Gradient boosting needs training targets");
  const metrics::Metric& evalMetric = GPConfig.EvalMetric ? *GPConfig.EvalMetric : *Loss;
  // A validation set needs both parts; with only one of them given, it is ignored without an
  // error.
  const bool validate = XVal != nullptr && YVal != nullptr;
  const auto start = std::chrono::steady_clock::now();

  // The unweighted mean, even when W is given.
  YMean = std::accumulate(Y.begin(), Y.end(), 0.0) / static_cast<double>(Y.size());
  std::vector<double> current(Y.size(), YMean);
  // The validation predictions of the model as it stands, advanced round by
  // round exactly as Predict would compute them.
  std::vector<double> currentVal;
  if (validate) {
    currentVal.assign(XVal->empty() ? 0 : XVal->front().size(), YMean);
  }
  // Programs keep only their formula and loss; the estimator snapshot they
  // came with holds a copy of the training data per round.
  auto programOwner = std::make_shared<::symreg::GP>();
  programOwner->LossMetric = Loss;
  ::symreg::GPConfig roundConfig = GPConfig;
  // A generator set in GPConfig wins. The pointer is shared, so each round continues the random
  // sequence where the previous one stopped instead of repeating it.
  if (!roundConfig.RNG) roundConfig.RNG = RNG;

  unsigned counter = NEarlyStoppingRounds;
  double bestVal = std::numeric_limits<double>::infinity();
  // Every round's fit reads the caller's rows, which outlive it (its programs
  // are taken over by programOwner), instead of a copy of its own.
  const std::shared_ptr<const op::Matrix> rows(std::shared_ptr<const op::Matrix>(), &X);
  for (unsigned i = 0; i < NRounds; ++i) {
    op::OpPtr formula;
    {
      // Programs learn the gradient itself, not its negative, which is why each update is
      // subtracted, here and in both predict methods.
      ASSIGN_OR_RETURN(std::vector<double> gradients, Loss->Gradients(Y, current));
      ASSIGN_OR_RETURN(::symreg::GP gp, ::symreg::NewGP(roundConfig));
      const core::Status fitted =
          gp.FitShared(rows, std::make_shared<const std::vector<double>>(std::move(gradients)), W);
      core::Result<Program> best = gp.BestProgram();
      // A fit that reported an error still counts if it left a program. Without one, the fit's own
      // error takes precedence over the not-trained error.
      if (!best.ok()) return fitted.ok() ? best.status() : fitted;
      formula = best->Op;
    }  // the round's estimator and its targets (the gradients) go before the update is made
    const Program program(programOwner, formula);
    ASSIGN_OR_RETURN(const std::vector<double> update, program.Predict(X, false));
    // Guards the index loops below, and comes before the push so that a program of the wrong
    // length is not stored.
    if (update.size() != current.size()) return core::Error("Gradient boosting: a program gave the wrong row count");
    Programs.push_back(program);

    double step = 1;
    if (LineSearcher) {
      std::vector<double> moved(Y.size());  // the trial predictions, held for this round's search only
      step = LineSearcher->Solve([&](double s) {
        // The trial includes LearningRate, so Steps holds the step before that factor: from 10,
        // with rate 0.1, step 2 and update 5, the prediction moves to 9.
        for (size_t j = 0; j < current.size(); ++j) moved[j] = current[j] - LearningRate * s * update[j];
        // W weights this loss and the training scores too, not only the round's estimator. A loss
        // that cannot be computed counts as infinite and so loses to any finite one.
        const core::Result<double> loss = Loss->Apply(Y, moved, W);
        return loss.ok() ? *loss : std::numeric_limits<double>::infinity();
      });
    }
    Steps.push_back(step);
    for (size_t j = 0; j < current.size(); ++j) current[j] -= LearningRate * step * update[j];

    ASSIGN_OR_RETURN(const double trainScore, evalMetric.Apply(Y, current, W));
    TrainScores.push_back(trainScore);

    bool stop = false;
    double valScore = 0;
    if (validate) {
      ASSIGN_OR_RETURN(const std::vector<double> valUpdate, program.Predict(*XVal, false));
      if (valUpdate.size() != currentVal.size()) {
        return core::Error("Gradient boosting: a program gave the wrong validation row count");
      }
      for (size_t j = 0; j < currentVal.size(); ++j) currentVal[j] -= LearningRate * step * valUpdate[j];
      ASSIGN_OR_RETURN(valScore, evalMetric.Apply(*YVal, currentVal, WVal));
      ValScores.push_back(valScore);
      // Only a strictly lower score resets the counter; a tie or NaN uses up a round. With
      // NEarlyStoppingRounds 2, scores 5, 4, 4.2, 4.1 leave the counter at 2, 2, 1, 0, which stops
      // after the fourth round.
      if (valScore < bestVal) {
        bestVal = valScore;
        counter = NEarlyStoppingRounds;
      } else if (counter > 0) {
        --counter;
      }
      if (counter == 0) {
        stop = true;
        if (verbose) std::fputs("Early stopping\n", stdout);
      }
    }

    // MonitorEvery 10 prints rounds 1, 10, 20 and so on; 0 prints just the first, and the test for
    // it also keeps the modulo from dividing by zero.
    if (verbose && (i == 0 || (MonitorEvery != 0 && (i + 1) % MonitorEvery == 0))) {
      const std::string name = evalMetric.String();
      const std::string line =
          validate ? fmt::sprintf("%s -- train %s: %.5f -- val %s: %.5f -- round %d\n", ElapsedText(start), name,
                                  trainScore, name, valScore, i + 1)
                   : fmt::sprintf("%s -- train %s: %.5f -- round %d\n", ElapsedText(start), name, trainScore, i + 1);
      std::fputs(line.c_str(), stdout);
    }
    // Leaving waits until here so that the stopping round can still print its progress line.
    if (stop) break;
  }

  if (UseBestRounds) {
    const std::vector<double>& scores = ValScores.empty() ? TrainScores : ValScores;
    if (!scores.empty()) {
      // The first of equal best scores; a NaN score is never the best.
      size_t best = 0;
      for (size_t k = 1; k < scores.size(); ++k) {
        // Comparisons with NaN are false, so a leading NaN needs the second test to be replaced:
        // {NaN, 0.4, 0.4} picks index 1, which keeps two rounds.
        if (scores[k] < scores[best] || (std::isnan(scores[best]) && !std::isnan(scores[k]))) best = k;
      }
      const size_t keep = best + 1;
      KeepFirst(Programs, keep);
      KeepFirst(Steps, keep);
      KeepFirst(TrainScores, keep);
      KeepFirst(UsedCols, keep);
      KeepFirst(ValScores, keep);
    }
  }
  return core::Status::Ok();
}

core::Result<std::vector<double>> GradientBoosting::Predict(const op::Matrix& X, bool /*proba*/) const {
  // Checked up front because the loop reads Steps[i] for each program; surplus steps are ignored.
  if (Steps.size() < Programs.size()) return core::Error("Gradient boosting model has fewer steps than programs");
  std::vector<double> predictions(X.empty() ? 0 : X.front().size(), YMean);
  for (size_t i = 0; i < Programs.size(); ++i) {
    const bool someColumns = i < UsedCols.size() && !UsedCols[i].empty();
    ASSIGN_OR_RETURN(const std::vector<double> values,
                     someColumns ? Programs[i].Predict(SelectColumns(X, UsedCols[i]), false)
                                 : Programs[i].Predict(X, false));
    if (values.size() != predictions.size()) return core::Error("Gradient boosting: a program gave the wrong row count");
    // With YMean 10, rate 0.1, steps {2, 1} and program values 5 and -3, a row gets 10 - 1 + 0.3 =
    // 9.3.
    for (size_t j = 0; j < predictions.size(); ++j) predictions[j] -= LearningRate * Steps[i] * values[j];
  }
  // Classification losses model log-odds.
  if (Loss && Loss->Classification()) {
    for (double& y : predictions) y = 1 / (1 + std::exp(-y));
  }
  return predictions;
}

core::Result<std::vector<double>> GradientBoosting::PredictRow(const std::vector<double>& row,
                                                                const std::vector<op::FlatTree>* flat) const {
  // Programs that read chosen columns (models read from files never do) and a
  // row without values take the way of the columns.
  const bool chosenColumns =
      std::any_of(UsedCols.begin(), UsedCols.begin() + static_cast<std::ptrdiff_t>(std::min(UsedCols.size(), Programs.size())),
                  [](const std::vector<unsigned>& cols) { return !cols.empty(); });
  // UsedCols entries past the last program are left out of the scan, as Predict never reaches
  // them. An empty row becomes a matrix without columns, for which Predict starts with no rows,
  // not with one YMean.
  if (row.empty() || chosenColumns) {
    op::Matrix columns;
    for (double value : row) columns.push_back({value});
    return Predict(columns, false);
  }
  if (Steps.size() < Programs.size()) return core::Error("Gradient boosting model has fewer steps than programs");
  double prediction = YMean;
  for (size_t i = 0; i < Programs.size(); ++i) {
    // A flat list shorter than Programs is allowed: the remaining programs get null.
    const op::FlatTree* laidOut = flat != nullptr && i < flat->size() ? &(*flat)[i] : nullptr;
    ASSIGN_OR_RETURN(const double value, Programs[i].PredictRow(row, false, laidOut));
    // The factors stand in the same order as in Predict, since rounding depends on it and both
    // have to give the same value.
    prediction -= LearningRate * Steps[i] * value;
  }
  if (Loss && Loss->Classification()) prediction = 1 / (1 + std::exp(-prediction));
  return std::vector<double>{prediction};
}

std::string GradientBoosting::String() const { return ::symreg::String(GPConfig); }

}  // namespace symreg::meta
