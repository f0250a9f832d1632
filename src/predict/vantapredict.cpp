/*
 * Turns one parsed prediction request into its answer body. The key's record is read first, since
 * it names the model family and the expected inputs; a regression also needs its two statistics as
 * numbers before anything is predicted. The family's prediction is then either forced into the
 * range of a probability or checked against the target's band, and the JSON answer is built. Each
 * step returns at once on failure, so later steps can rely on what earlier ones established.
 */
#include "predict/vantapredict.h"

#include <charconv>
#include <cstdlib>
#include <utility>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/console_hold.h"
#include "core/form.h"
#include "core/globals.h"
#include "core/json.h"
#include "core/timefmt.h"
#include "data/numeric.h"
#include "families/registry/family_registry.h"
#include "modelfiles/folder_watch.h"
#include "modelfiles/names.h"
#include "predict/input_count.h"
#include "predict/record_reader.h"

namespace predict {
namespace {

// Marks a statistic that was not read. Both statistics start with it, and a file that holds this
// very number counts as unread too.
constexpr double kMissingStatistic = -999;

// Reads a whole decimal number; false for anything else.
bool ParseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars accepts a minus sign but no plus sign, so "+3.5" is read from the 3 on.
  if (*begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, *value);
  // Text left over fails the whole number: "12.5 kg" stops at the space and gives false, although
  // value already holds 12.5 by then.
  return ec == std::errc() && ptr == end;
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
  // Comes before every return, so a request that fails has set BUSY too.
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
  // Only an upper-case "%2C" starts the decoding, which then covers the whole text: "1%2C2"
  // becomes "1,2". The input was printed above as it arrived. A failed decoding leaves no inputs,
  // and the count check below deals with that.
  if (request.Inputdata.find("%2C") != std::string::npos) {
    auto decoded = core::QueryUnescape(request.Inputdata);
    request.Inputdata = decoded.ok() ? *decoded : "";
  }

  AlgoRecordInfo info = Readinfoalgovanta(request.Algokey, request.Usedeploy, request.Topicid,
                                          request.Fullpathtomodels, request.Islogistic);
  // Unless Islogistic is "0" both keep the marker, so a model answered as a regression then
  // reports -999 as its prediction, mean and deviation.
  double ymean = kMissingStatistic;
  double ystd = kMissingStatistic;
  if (request.Islogistic == "0") {
    if (!ParseNumber(info.ymean, &ymean)) {
      console::Warn("vantapredict Cannot cannot convert y mean to float");
      return "";
    }
    if (!ParseNumber(info.ystd, &ystd)) {
      console::Warn("vantapredict Cannot cannot convert y std to float");
      return "";
    }
    if (ymean == kMissingStatistic || ystd == kMissingStatistic) {
      console::Warn("vantapredict No prediction found");
      return "";
    }
  }
  // Tested after the statistics: when a regression's mean does not parse, that warning is reported
  // even if the record had an error as well.
  if (!info.error.ok()) {
    console::Error("vantapredict Cannot read algo file - " + info.error.message());
    return "";
  }

  const families::FamilyEntry* family = families::FamilyByName(families::kPredictionOrder, info.model_name);
  if (family == nullptr) return "";
  // Stops a row of the wrong length before the model is run. From here on a failure returns its
  // message as the body, where the earlier ones return an empty body.
  if (core::Status counted = CheckInputCount(request.Inputdata, info.fieldnames); !counted.ok()) {
    console::Error("vantapredict " + counted.message());
    return counted.message();
  }
  algoutils::PredictionResult predicted = family->predict({.model_name = info.model_name,
                                                           .inputs = request.Inputdata,
                                                           .usedeploy = request.Usedeploy,
                                                           .models_folder = request.Fullpathtomodels,
                                                           .passphrase = passphrase});
  if (!predicted.error.ok()) {
    if (family->echoes_predict_error) console::PrintLine("Error:  " + predicted.error.message());
    console::Error(std::string("vantapredict ") + family->predict_error + " - " + predicted.error.message());
    return predicted.error.message();
  }

  // Classifiers answer probabilities; a network is a classifier unless asked
  // as a regression model (islogistic "0").
  const bool classifier =
      family->answers == families::Answers::kProbability ||
      (family->answers == families::Answers::kProbabilityUnlessRegression && request.Islogistic != "0");
  // Only for the answer: the family was given the plain folder and Usedeploy separately. A folder
  // "m" is reported as "m/deploy" for any non-zero Usedeploy.
  std::string folder = request.Fullpathtomodels;
  if (request.Usedeploy != 0) folder += "/deploy";
  // Written member by member, in the order of the answer.
  core::json::IndentedObject doc;
  if (classifier) {
    // The range test sees the shortened number: 1.0004 becomes 1 and stands, while 1.002 is out of
    // range and is answered as 0.5, which favours neither class.
    double p = algoutils::ToFixed(predicted.prediction, 3);
    if (p < 0 || p > 1) p = 0.5;
    doc.Number("Vantaprediction", p).Number("Probability1", p).Number("Probability0", 1 - p);
  } else {
    const double raw = algoutils::ToFixed(predicted.prediction, 3);
    const CheckedPrediction checked = CheckPredictionBand(raw, ymean, ystd);
    // The answer has no member that tells of a replacement; this line is its only trace.
    if (checked.replaced) console::Warn("vantapredict " + ReplacementText(raw, ymean, checked));
    doc.Number("Vantaprediction", checked.value);
  }
  doc.Text("Algokey", request.Algokey)
      .Text("Algo", info.model_name)
      .Integer("Usedeploy", request.Usedeploy)
      .Text("Created", core::Rfc3339Nano())
      .Text("Inputdata", request.Inputdata)
      .Text("Fieldnames", request.Fieldnames)
      .Integer("Topicid", request.Topicid);
  // YMean and YStd are written apart because Fullpathtomodels stands between them in the answer.
  if (!classifier) doc.Number("YMean", ymean);
  doc.Text("Fullpathtomodels", folder);
  if (!classifier) doc.Number("YStd", ystd);
  doc.Text("Identifier", request.Identifier).Text("Islogistic", request.Islogistic);
  std::string answer = std::move(doc).Finish();
  if (console::RequestLinesEnabled()) console::PrintLine(answer);
  return answer;
}

}  // namespace predict
