// The work of the /predictrows endpoint: many rows predicted with one stored
// model, opened once and kept in memory, each answered with the rounding and
// plausibility check of /vantapredict (predict/reported_prediction.h). A row
// that cannot be predicted is answered with its error; the others are
// predicted all the same. The answer is made a part at a time while it is
// sent, so memory stays at the body and one part of the answer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/input_rows.h"
#include "batch/row_answer.h"
#include "core/status.h"
#include "families/familyio/family.h"
#include "families/registry/family_registry.h"
#include "predict/request_model.h"
#include "preparation/preparation.h"

namespace batch {

// The model /predictrows predicts with; an empty Islogistic is "0" for a
// regression family's model and a probability for the classifiers' models.
using PredictRowsRequest = predict::ModelRequest;

class PredictRowsRun {
 public:
  // Appends the next part of the answer (at least one row, about part_bytes)
  // to out; false once the whole answer has been appended.
  bool Next(std::string& out);

 private:
  friend core::Result<std::unique_ptr<PredictRowsRun>> StartPredictRows(PredictRowsRequest request,
                                                                        std::string_view body, RowFormat in,
                                                                        RowFormat out,
                                                                        const std::string& passphrase);
  explicit PredictRowsRun(RowAnswer answer) : answer_(std::move(answer)) {}
  void Finish(std::string& out);
  // The row's raw cells through preparation_: its values, or its error.
  void Prepare();

  RowAnswer answer_;
  std::unique_ptr<RowReader> rows_;
  familyio::Predictor predictor_;
  // A model trained on raw rows: what turns each row's raw cells into its inputs.
  std::optional<preparation::Preparation> preparation_;
  std::vector<std::string> names_;
  std::string algokey_;
  bool probability_ = false;
  double mean_ = 0;
  double deviation_ = 0;
  bool begun_ = false;
  bool done_ = false;
  InputRow row_;
};

// The bytes of answer each Next appends at least (unless the answer ends).
inline constexpr size_t kAnswerPartBytes = 64 * 1024;

// Reads the key's record (and, for a regression model, its target
// statistics), opens its model quietly and the body's rows in format in
// (body must outlive the run). An error, before any row is read, when the key
// names no readable model, the statistics cannot be read or the body's start
// (the CSV header, the JSON array) does not fit the model.
core::Result<std::unique_ptr<PredictRowsRun>> StartPredictRows(PredictRowsRequest request,
                                                               std::string_view body, RowFormat in,
                                                               RowFormat out, const std::string& passphrase);

// The answer's format for an Accept header: JSON when it names
// application/json before any text/csv, CSV when it names text/csv, else
// the body's own format.
RowFormat AnswerFormat(std::string_view accept, RowFormat body);

// The body's format for a Content-Type header: JSON for application/json,
// CSV otherwise.
RowFormat BodyFormat(std::string_view content_type);

}  // namespace batch
