// What every model family offers, in the same value types: one verb that
// trains on a dataset and one that opens a stored model for predictions.
//
//   core::Result<FamilyOutcome> Train(const base::Dataset& data, const FitArgs& args);
//   core::Result<Predictor> Open(const ModelRef& model);
//
// A family never changes the dataset it is given: a step that rescales rows
// for several families is the orchestrator's.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/dataset.h"
#include "data/row_matrix.h"
#include "families/familyio/candidate_budget.h"
#include "data/family_result.h"

namespace familyio {

// What a training needs besides the rows.
struct FitArgs {
  std::string filename;  // CSV path: the model name derives from it
  std::string depvar;
  int modelruns = 25;  // configurations to try
  double searchtuner = 0.8;
  // The training's time budget: once it is spent no further candidate
  // starts (the first always runs); nullopt: none.
  Deadline deadline = std::nullopt;
  // Training epochs of a network candidate; 0: the family's own.
  int epochs = 0;
  // Above 0: a network candidate of more hidden units than this trains fewer
  // epochs in proportion (each candidate then costs about the same), never
  // fewer than network_min_epochs.
  int network_full_width = 0;
  int network_min_epochs = 0;
  // Newton steps at most of a logistic candidate, fitted to convergence;
  // 0: the family's own (candidate k ascends k times).
  int logistic_steps = 0;
  // The logistic learner's rows are the file's own, not scaled to unit
  // length, and its model takes its rows so.
  bool logistic_rows_as_given = false;
  std::string models_folder;
  // Seals the model file and opens the stored one; the endpoint hands in the
  // service's passphrase, so no family reads a process-wide setting.
  std::string passphrase;
};

// A training that ran: the model it leaves on disk and that model's accuracy
// on the test rows (the better of the new model and one stored by an earlier
// training). A training that ran without a usable model has an empty name or
// an accuracy at or below algoutils::kNoAccuracy.
struct FamilyOutcome {
  std::string model_name;
  double accuracy = algoutils::kNoAccuracy;
  int runs = 0;  // configurations tried (fewer than modelruns when the time budget ran out)
};

// A family's internal result as the training verb answers it.
inline core::Result<FamilyOutcome> OutcomeOf(const algoutils::FamilyResult& result) {
  if (!result.error.ok()) return result.error;
  return FamilyOutcome{result.model_name, result.accuracy, result.runs};
}

// A stored model to open.
struct ModelRef {
  std::string model_name{};
  int usedeploy = 0;  // non-zero: the deploy subfolder of models_folder
  std::string models_folder;
  std::string passphrase;  // opens the model file
  // The network prints its first row and itself; callers that predict rows
  // nobody reads on the console ask it to stay quiet.
  bool echo = true;
};

// Predicts one row of input values with a model opened once. On failure the
// result holds the error and the prediction -1.
using Predictor = std::function<algoutils::PredictionResult(const std::vector<double>& values)>;

// Predicts many rows at once with a model opened once: one answer per row,
// each the one Predictor answers for the row alone, or why the rows cannot be
// answered (nothing printed). Offered by a family whose library answers rows
// in batches much faster than one by one.
using RowsPredictor = std::function<core::Result<std::vector<double>>(base::RowsView rows)>;

// Each value as a text with decimals decimals ("%.<decimals>f") reads back:
// the rows the training orchestrators predict after a training are rounded so.
std::vector<double> RoundedThroughText(std::span<const double> values, int decimals);

}  // namespace familyio
