#include "predict/vantapredict.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/console_hold.h"
#include "core/form.h"
#include "core/globals.h"
#include "core/json.h"
#include "core/numtext.h"
#include "core/timefmt.h"
#include "data/numeric.h"
#include "families/registry/family_registry.h"
#include "modelfiles/folder_watch.h"
#include "modelfiles/names.h"
#include "predict/input_count.h"
#include "predict/input_row.h"
#include "predict/model_preparation.h"
#include "predict/record_reader.h"
#include "predict/reported_prediction.h"

namespace predict {
namespace {

// A statistic of a record, as a number and as the answer writes it.
struct Statistic {
  std::string text;  // as the record holds it
  double value = 0;
  std::string json;  // core::FormatJsonNumber(value)
};

// A model's statistics stay the same from one prediction to the next: each
// thread keeps the last it read and written.
thread_local Statistic kept_mean;
thread_local Statistic kept_deviation;

// kept, read from text unless it holds text already; nullptr when text is not
// a whole decimal number or not a usable statistic.
const Statistic* ReadStatistic(const std::string& text, Statistic& kept) {
  if (kept.json.empty() || kept.text != text) {
    double value = 0;
    if (!ParseStatistic(text, &value) || !UsableStatistic(value)) return nullptr;
    kept = {text, value, core::FormatJsonNumber(value)};
  }
  return &kept;
}

// "[stamp] INFO [label" with the value on the next line: the label stays
// open, since the value is what it introduces. One write for both lines.
std::string LabelThenValue(std::string_view label, const std::string& value) {
  std::string line = console::FormatLine(console::Stamp::Long, "INFO", label);
  // Takes off the last character, the one that would close the label.
  line.pop_back();
  return line + "\n" + value;
}

}  // namespace

std::string RunVantapredict(Vantapredict request, const std::string& passphrase) {
  core::globals::MarkBusy();
  // The request's lines leave in one write as it ends.
  const console::LinesInOneWrite lines;
  // The request's files as they were when it began: one look at the change
  // notices for all of them.
  const modelfiles::NoticeScope notices(modelfiles::SharedFolderWatch());
  if (request.Fullpathtomodels.empty()) request.Fullpathtomodels = modelfiles::kDefaultModelsFolder;
  if (console::RequestLinesEnabled()) {
    console::PrintLine(LabelThenValue("vantapredict Inputdata=", request.Inputdata));
    console::PrintLine(LabelThenValue("vantapredict Fieldnames=", request.Fieldnames));
  }
  if (request.Inputdata.find("%2C") != std::string::npos) {
    auto decoded = core::QueryUnescape(request.Inputdata);
    request.Inputdata = decoded.ok() ? *decoded : "";
  }

  AlgoRecordInfo info = Readinfoalgovanta(request.Algokey, request.Usedeploy, request.Topicid,
                                          request.Fullpathtomodels, request.Islogistic);
  static const Statistic kMissing = {"", kMissingStatistic, core::FormatJsonNumber(kMissingStatistic)};
  const Statistic* mean = &kMissing;
  const Statistic* deviation = &kMissing;
  if (request.Islogistic == "0") {
    mean = ReadStatistic(info.ymean, kept_mean);
    if (mean == nullptr) {
      console::Warn("vantapredict Cannot cannot convert y mean to float");
      return "";
    }
    deviation = ReadStatistic(info.ystd, kept_deviation);
    if (deviation == nullptr) {
      console::Warn("vantapredict Cannot cannot convert y std to float");
      return "";
    }
    if (mean->value == kMissingStatistic || deviation->value == kMissingStatistic) {
      console::Warn("vantapredict No prediction found");
      return "";
    }
  }
  if (!info.error.ok()) {
    console::Error("vantapredict Cannot read algo file - " + info.error.message());
    return "";
  }

  const families::FamilyEntry* family = families::FamilyByName(families::kPredictionOrder, info.model_name);
  if (family == nullptr) return "";
  if (core::Status counted = CheckInputCount(request.Inputdata, info.fieldnames); !counted.ok()) {
    console::Error("vantapredict " + counted.message());
    return counted.message();
  }
  // A model trained on raw rows reads them through its stored preparation.
  const core::Result<std::optional<preparation::Preparation>> prepared =
      ReadModelPreparation(request.Fullpathtomodels, info.model_name, request.Usedeploy, passphrase);
  if (!prepared.ok()) {
    console::Error("vantapredict " + prepared.message());
    return prepared.message();
  }
  // A family would take a value it cannot read as 0.
  const core::Result<std::vector<double>> row = prepared->has_value()
                                                    ? ReadPreparedRow(request.Inputdata, **prepared)
                                                    : ReadInputRow(request.Inputdata, info.fieldnames);
  if (!row.ok()) {
    console::Error("vantapredict " + row.message());
    return row.message();
  }
  algoutils::PredictionResult predicted = families::PredictOne(*family,
                                                               {.model_name = info.model_name,
                                                                .usedeploy = request.Usedeploy,
                                                                .models_folder = request.Fullpathtomodels,
                                                                .passphrase = passphrase},
                                                               *row);
  if (!predicted.error.ok()) {
    if (family->echoes_predict_error) console::PrintLine("Error:  " + predicted.error.message());
    console::Error(std::string("vantapredict ") + family->predict_error + " - " + predicted.error.message());
    return predicted.error.message();
  }

  const bool classifier = AnswersProbability(*family, request.Islogistic);
  const ReportedPrediction reported =
      ReportPrediction(predicted.prediction, classifier, mean->value, deviation->value);
  std::string folder = request.Fullpathtomodels;
  if (request.Usedeploy != 0) folder += "/deploy";
  // Written member by member, in the order of the answer.
  core::json::IndentedObject doc;
  if (classifier) {
    const std::string written = core::FormatJsonNumber(reported.value);
    doc.WrittenNumber("Vantaprediction", written)
        .WrittenNumber("Probability1", written)
        .Number("Probability0", 1 - reported.value);
  } else {
    if (reported.replaced) {
      console::Warn("vantapredict " + ReplacementText(reported.raw, mean->value, reported.checked));
    }
    doc.Number("Vantaprediction", reported.value);
  }
  doc.Text("Algokey", request.Algokey)
      .Text("Algo", info.model_name)
      .Integer("Usedeploy", request.Usedeploy)
      .Text("Created", core::Rfc3339Nano())
      .Text("Inputdata", request.Inputdata)
      .Text("Fieldnames", request.Fieldnames)
      .Integer("Topicid", request.Topicid);
  if (!classifier) doc.WrittenNumber("YMean", mean->json);
  doc.Text("Fullpathtomodels", folder);
  if (!classifier) doc.WrittenNumber("YStd", deviation->json);
  doc.Text("Identifier", request.Identifier).Text("Islogistic", request.Islogistic);
  std::string answer = std::move(doc).Finish();
  if (console::RequestLinesEnabled()) console::PrintLine(answer);
  return answer;
}

}  // namespace predict
