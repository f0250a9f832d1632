// The gradient-descent predictor: parameters for scaled inputs together with
// the scaling (column means and ranges) and the rows it is asked to predict.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "core/status.h"

namespace lineargd {

using Rows = std::vector<std::vector<double>>;

// A bounded queue of predictions, filled and drained by the same thread.
// Send never waits: it refuses a value when the queue is full or closed.
class PredictionQueue {
 public:
  explicit PredictionQueue(size_t capacity) : capacity_(capacity) {}
  bool Send(double value);
  void Close() { closed_ = true; }
  bool closed() const { return closed_; }
  // The oldest value, or nullopt when the queue is empty.
  std::optional<double> Receive();

 private:
  size_t capacity_;
  bool closed_ = false;
  std::deque<double> values_;
};

struct PredictSlice {
  std::vector<double> Theta;    // intercept, then one weight per scaled input column
  std::vector<double> M;        // column means of the training inputs
  std::vector<double> S;        // column ranges of the training inputs
  Rows* predictData = nullptr;  // the rows to predict; scaled and restored in place

  // Number of rows held.
  size_t PredictLength() const { return predictData ? predictData->size() : 0; }

  // Sends one prediction per held row, in row order, into resultData and
  // closes it. With donorm == 1 every held row is first scaled in place to
  // (value - M[j]) / S[j] and restored to value * S[j] + M[j] afterwards, so
  // the rows come back equal up to rounding. Fails, leaving the rows as they
  // were, when a row's width does not match the model or the queue has no room.
  core::Status Predict(PredictionQueue& resultData, int donorm);
};

// What Predict does to its held rows before and after predicting them: each
// value j becomes (value - M[j]) / S[j], and back as value * S[j] + M[j]. The
// way back restores the rows only up to rounding. Rows must hold M.size() values.
void ScaleRows(Rows& rows, const std::vector<double>& M, const std::vector<double>& S);
void RestoreRows(Rows& rows, const std::vector<double>& M, const std::vector<double>& S);

// Whether Theta, M and S agree in size (M and S one value per input, Theta one more).
bool ConsistentModel(const PredictSlice& model);

// The prediction of one unscaled row: Theta[0] + sum of Theta[k] * scaled x(k-1).
// Fails unless the row has exactly one value per model input.
core::Result<double> PredictRow(const PredictSlice& model, const std::vector<double>& values);

}  // namespace lineargd
