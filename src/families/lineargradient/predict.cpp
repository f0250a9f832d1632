/*
 * Applies a linear model trained on scaled inputs to unscaled rows, in two ways.
 * PredictSlice::Predict scales its held rows in place, passes each through Hypothesis into a
 * PredictionQueue, closes the queue and undoes the scaling; PredictRow scales a copy of one row
 * instead. Both check the model and the row widths before scaling, because the loops run over the
 * row's width and index M and S without a bounds check.
 */
#include "families/lineargradient/predict.h"

#include <fmt/printf.h>

#include "families/lineargradient/cost.h"

namespace lineargd {

bool PredictionQueue::Send(double value) {
  // Closing stops new values only: Receive does not look at closed_, so what was queued before can
  // still be drained.
  if (closed_ || values_.size() >= capacity_) return false;
  values_.push_back(value);
  return true;
}

std::optional<double> PredictionQueue::Receive() {
  if (values_.empty()) return std::nullopt;
  const double value = values_.front();
  values_.pop_front();
  return value;
}

void ScaleRows(Rows& rows, const std::vector<double>& M, const std::vector<double>& S) {
  for (auto& row : rows) {
    for (size_t j = 0; j < row.size(); ++j) row[j] = (row[j] - M[j]) / S[j];
  }
}

void RestoreRows(Rows& rows, const std::vector<double>& M, const std::vector<double>& S) {
  for (auto& row : rows) {
    for (size_t j = 0; j < row.size(); ++j) row[j] = row[j] * S[j] + M[j];
  }
}

bool ConsistentModel(const PredictSlice& model) {
  // Two inputs need two means, two ranges and three parameters. A default-constructed model fails,
  // since 0 is not 0 + 1.
  return model.M.size() == model.S.size() && model.Theta.size() == model.M.size() + 1;
}

core::Status PredictSlice::Predict(PredictionQueue& resultData, int donorm) {
  if (!ConsistentModel(*this)) {
    resultData.Close();
    return core::Error(fmt::sprintf("predict: model holds %d parameters for %d means and %d ranges",
                                    Theta.size(), M.size(), S.size()));
  }
  Rows empty;
  Rows& rows = predictData ? *predictData : empty;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Checks all widths before the first row is scaled, so a bad row found late cannot leave
    // earlier rows scaled.
    if (rows[i].size() != M.size()) {
      resultData.Close();
      return core::Error(
          fmt::sprintf("predict: row %d has %d values, the model takes %d", i + 1, rows[i].size(), M.size()));
    }
  }

  const bool scale = donorm == 1;
  if (scale) ScaleRows(rows, M, S);
  core::Status sent;
  for (const auto& row : rows) {
    if (!resultData.Send(Hypothesis(Theta, row))) {
      sent = core::Error(fmt::sprintf("predict: the queue has no room for %d predictions", rows.size()));
      // Leaves the loop instead of returning, so the queue is still closed and the rows restored.
      // Predictions sent before the refusal stay in the queue.
      break;
    }
  }
  resultData.Close();
  if (scale) RestoreRows(rows, M, S);
  return sent;
}

core::Result<double> PredictRow(const PredictSlice& model, const std::vector<double>& values) {
  if (!ConsistentModel(model)) {
    return core::Error(fmt::sprintf("model holds %d parameters for %d means and %d ranges",
                                    model.Theta.size(), model.M.size(), model.S.size()));
  }
  if (values.size() != model.M.size()) {
    return core::Error(
        fmt::sprintf("%d input values for a model of %d inputs", values.size(), model.M.size()));
  }
  std::vector<double> scaled(values.size());
  for (size_t j = 0; j < values.size(); ++j) scaled[j] = (values[j] - model.M[j]) / model.S[j];
  return Hypothesis(model.Theta, scaled);
}

}  // namespace lineargd
