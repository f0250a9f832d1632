/*
 * Exports a stored model by resolving the request to a model, obtaining the steps of its raw
 * prediction and appending the steps that shape the reported answer. Anything that cannot be
 * reproduced as code ends in an error before text is written. The same Code is extended
 * throughout, so the order matters: raw value, rounding to three decimals, then either the
 * probability limit or the plausibility check, both of which work on the rounded value.
 * WriteFunction then writes the steps under a comment describing the inputs and the result.
 */
#include "export/export_model.h"

#include <cmath>

#include "core/numtext.h"
#include "export/code_writer.h"
#include "export/model_code.h"
#include "modelfiles/names.h"
#include "predict/model_preparation.h"
#include "predict/reported_prediction.h"
#include "predict/request_model.h"

namespace modelexport {
namespace {

// The plausibility check (predict::CheckPredictionBand) of step mp against
// the target mean m and standard deviation s, which are known when the code
// is written: the band's bounds are worked out here as the check works them out.
size_t Checked(Code& code, size_t mp, double m, double s) {
  // m also stands in for the prediction, which is not known yet; only the bounds are read from the
  // answer.
  const predict::CheckedPrediction band = predict::CheckPredictionBand(m, m, s);
  const size_t mean = code.Const(m);
  // Without a target mean the written function returns this constant for every input, and the
  // steps before it no longer affect the result.
  if (m == predict::kMissingStatistic) return mean;
  const size_t low = code.Const(band.low);
  const size_t high = code.Const(band.high);
  const size_t within =
      code.Binary(Op::kAnd, code.Binary(Op::kLessEq, low, mp), code.Binary(Op::kLessEq, mp, high));
  // Three times the mean's magnitude gives the mean.
  size_t far = code.Const(0);
  // With m = 2, a prediction of 6 or -6 counts as far. A zero mean is left out because every
  // prediction would reach 3 * 0.
  if (m != 0) far = code.Binary(Op::kLessEq, code.Const(3 * std::fabs(m)), code.Unary(Op::kAbs, mp));
  // Within 10 % of either bound stands.
  size_t near = code.Const(0);
  for (double bound : {band.low, band.high}) {
    // The distance is relative to the bound, so a zero bound would divide by zero. For a bound of
    // 10, a prediction of 10.8 is off by 0.08 and counts as near.
    if (bound == 0) continue;
    const size_t off =
        code.Div(code.Unary(Op::kAbs, code.Sub(mp, code.Const(bound))), code.Const(std::fabs(bound)));
    near = code.Binary(Op::kOr, near, code.Binary(Op::kLessEq, off, code.Const(0.1)));
  }
  // The order decides overlaps: inside the band wins, then far beats near. With m = 2 and a high
  // bound of 5.8, a prediction of 6 is near the bound but also far, so the mean is returned. A NaN
  // fails every comparison and gives the mean too.
  return code.Select(within, mp, code.Select(far, mean, code.Select(near, mp, mean)));
}

std::string InputList(const std::vector<std::string>& names) {
  std::string list;
  for (size_t j = 0; j < names.size(); ++j)
    list += (j ? ", " : "") + ("x[" + std::to_string(j) + "] " + names[j]);
  return list;
}

}  // namespace

const char* SourceContentType(const std::string& lang) {
  // Any name other than "python" gets the C type, so the name has to be checked elsewhere.
  return lang == "python" ? "text/x-python; charset=utf-8" : "text/x-c; charset=utf-8";
}

core::Result<std::string> RunExport(ExportRequest request, const std::string& passphrase) {
  ASSIGN_OR_RETURN(const Language language, LanguageNamed(request.Lang));
  // Filled in on the function's own copy of the request, before the record, the preparation and
  // the model path are looked up, so that all three use the same folder.
  if (request.model.Fullpathtomodels.empty())
    request.model.Fullpathtomodels = modelfiles::kDefaultModelsFolder;
  ASSIGN_OR_RETURN(const predict::RequestedModel model, predict::ReadRequestedModel(request.model));
  // The code takes numbers as the model does; turning raw cells into them is
  // not written as code.
  ASSIGN_OR_RETURN(const std::optional<preparation::Preparation> prepared,
                   predict::ReadModelPreparation(request.model.Fullpathtomodels, model.info.model_name,
                                                 request.model.Usedeploy, passphrase));
  if (prepared) {
    return core::Error("the model " + model.info.model_name +
                       " cannot be exported: it was trained on raw rows (empty cells or text columns), and its "
                       "preparation of raw rows is not written as code");
  }
  const std::vector<std::string> names = predict::InputNames(model.info.fieldnames);
  if (names.empty()) {
    return core::Error("the record of " + request.model.Algokey +
                       " names no inputs (Fieldnames), so the order of x is unknown");
  }
  // For a probability model a requested check is dropped without an error; the 0 to 1 limit below
  // takes its place.
  const bool check = request.Check != 0 && !model.probability;
  if (check && model.islogistic != "0") {
    return core::Error("the plausibility check needs the target statistics: ask with islogistic 0");
  }
  // The number of names is the number of inputs the code may read: with three names, a formula
  // that reads a fourth input is refused.
  const StoredModelFile file{
      modelfiles::ModelPath(request.model.Fullpathtomodels, model.info.model_name, request.model.Usedeploy),
      passphrase, names.size()};
  core::Result<Code> raw = RawPredictionCode(*model.family, file);
  if (!raw.ok())
    return core::Error("the model " + model.info.model_name + " cannot be exported: " + raw.message());
  Code code = std::move(*raw);
  // The rounding and check of predict::ReportPrediction.
  const size_t rounded = code.ToFixed3(code.result());
  std::string returns;
  if (model.probability) {
    const size_t outside =
        code.Binary(Op::kOr, code.Less(rounded, code.Const(0)), code.Less(code.Const(1), rounded));
    // The select is the last step appended, so it becomes the result without SetResult. A rounded
    // 1.2 gives 0.5, while exactly 0 and exactly 1 stand.
    code.Select(outside, code.Const(0.5), rounded);
    returns = "the probability of class 1 rounded to three decimals (0.5 when outside 0 to 1)";
  } else if (check) {
    code.SetResult(Checked(code, rounded, model.mean, model.deviation));
    returns = "the prediction rounded to three decimals, replaced by the target mean " +
              core::FormatJsonNumber(model.mean) + " where the plausibility check replaces it";
  } else {
    code.SetResult(rounded);
    returns = "the prediction rounded to three decimals, without the plausibility check (ask with check=1)";
  }
  const std::string about = "TARN model " + model.info.model_name + " (algokey " + request.model.Algokey +
                            ", " + model.family->display_name + ").\npredict(x) takes " + InputList(names) +
                            ".\nIt returns " + returns +
                            ",\nas /vantapredict answers it. Values /vantapredict refuses (not finite "
                            "numbers) are not checked here.";
  return WriteFunction(code, language, about);
}

}  // namespace modelexport
