/*
 * Turns a request and its body into a run, then streams the predictions out in parts.
 * StartPredictRows does what can fail for the whole request: it finds and opens the model, loads
 * its optional preparation and opens the row reader. The caller then repeats Next, which pulls
 * rows through one reused row_, prepares and predicts them, and hands each result or error to
 * answer_. begun_ and done_ carry the position between calls, so the opening and the end are
 * written once.
 */
#include "batch/predictrows.h"

#include "batch/csv_rows.h"
#include "batch/json_rows.h"
#include "core/console.h"
#include "core/globals.h"
#include "modelfiles/names.h"
#include "predict/reported_prediction.h"
#include "predict/model_preparation.h"
#include "predict/request_model.h"

namespace batch {

RowFormat AnswerFormat(std::string_view accept, RowFormat body) {
  const size_t json = accept.find("application/json");
  const size_t csv = accept.find("text/csv");
  if (json != std::string_view::npos && (csv == std::string_view::npos || json < csv))
    return RowFormat::kJson;
  // Also reached when both types are named and CSV stands first: "text/csv, application/json"
  // gives CSV.
  if (csv != std::string_view::npos) return RowFormat::kCsv;
  return body;
}

RowFormat BodyFormat(std::string_view content_type) {
  return content_type.find("application/json") != std::string_view::npos ? RowFormat::kJson : RowFormat::kCsv;
}

core::Result<std::unique_ptr<PredictRowsRun>> StartPredictRows(PredictRowsRequest request,
                                                               std::string_view body, RowFormat in,
                                                               RowFormat out, const std::string& passphrase) {
  core::globals::MarkBusy();
  if (request.Fullpathtomodels.empty()) request.Fullpathtomodels = modelfiles::kDefaultModelsFolder;
  ASSIGN_OR_RETURN(const predict::RequestedModel model, predict::ReadRequestedModel(request));
  const predict::AlgoRecordInfo& info = model.info;
  core::Result<familyio::Predictor> predictor = model.family->open({.model_name = info.model_name,
                                                                    .usedeploy = request.Usedeploy,
                                                                    .models_folder = request.Fullpathtomodels,
                                                                    .passphrase = passphrase,
                                                                    .echo = false});
  if (!predictor.ok())
    return core::Error("cannot open the model " + info.model_name + ": " + predictor.message());

  core::Result<std::optional<preparation::Preparation>> prepared = predict::ReadModelPreparation(
      request.Fullpathtomodels, info.model_name, request.Usedeploy, passphrase);
  if (!prepared.ok()) return prepared.status();
  // A preparation works on the cells as written, so the reader must not turn them into numbers
  // first.
  const CellMode cells = prepared->has_value() ? CellMode::kRawTexts : CellMode::kNumbers;

  std::vector<std::string> names = predict::InputNames(info.fieldnames);
  std::unique_ptr<PredictRowsRun> run(
      new PredictRowsRun(RowAnswer(out, request.Algokey, info.model_name, names)));
  // Moved after the answer has taken its own copy; the other way round the answer would get an
  // empty list. The readers below are given the run's member, which lives as long as they do.
  run->names_ = std::move(names);
  core::Result<std::unique_ptr<RowReader>> rows =
      in == RowFormat::kJson ? ReadJsonRows(body, run->names_, cells) : ReadCsvRows(body, run->names_, cells);
  if (!rows.ok()) return rows.status();
  run->rows_ = std::move(*rows);
  run->predictor_ = std::move(*predictor);
  run->preparation_ = std::move(*prepared);
  run->algokey_ = request.Algokey;
  run->probability_ = model.probability;
  run->mean_ = model.mean;
  run->deviation_ = model.deviation;
  return run;
}

bool PredictRowsRun::Next(std::string& out) {
  if (done_) return false;
  // Counted from what out already holds: with 1000 bytes in it the limit is 66536. It is tested
  // between rows, so a part ends on a whole row and may exceed the limit.
  const size_t until = out.size() + kAnswerPartBytes;
  if (!begun_) {
    answer_.Begin(out);
    begun_ = true;
  }
  while (out.size() < until) {
    if (!rows_->Next(row_)) {
      Finish(out);
      // True although the rows are used up, because this call appended the end; the next call
      // returns false through done_.
      return true;
    }
    // A row the reader refused keeps that error and is not prepared. Prepare can set an error
    // itself, hence the second test below.
    if (row_.error.empty() && preparation_) Prepare();
    if (!row_.error.empty()) {
      answer_.Refused(row_, row_.error, out);
      continue;
    }
    const algoutils::PredictionResult predicted = predictor_(row_.values);
    if (!predicted.error.ok()) {
      answer_.Refused(row_, predicted.error.message(), out);
      continue;
    }
    const predict::ReportedPrediction reported =
        predict::ReportPrediction(predicted.prediction, probability_, mean_, deviation_);
    answer_.Predicted(row_, reported.value, reported.replaced, out);
  }
  return true;
}

void PredictRowsRun::Prepare() {
  // Views into row_.cells, valid here because only values or error is changed.
  const std::vector<std::string_view> cells(row_.cells.begin(), row_.cells.end());
  core::Result<std::vector<double>> inputs = preparation_->Apply(cells);
  if (inputs.ok()) {
    row_.values = std::move(*inputs);
  } else {
    row_.error = inputs.message();
  }
}

void PredictRowsRun::Finish(std::string& out) {
  answer_.End(out);
  done_ = true;
  console::Info("predictrows " + algokey_ + " - " + std::to_string(answer_.predicted()) +
                " rows predicted, " + std::to_string(answer_.refused()) + " refused, " +
                std::to_string(answer_.replaced()) + " replaced by the target mean");
}

}  // namespace batch
