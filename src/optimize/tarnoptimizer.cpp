/*
 * Carries a request from its raw constraint text to the answer body: decode, reject if incomplete,
 * run, then log. Rejected requests return before the busy mark and the optimisation.
 */
#include "optimize/tarnoptimizer.h"

#include "core/console.h"
#include "core/filelog.h"
#include "core/form.h"
#include "core/globals.h"
#include "core/json.h"
#include "modelfiles/names.h"
#include "optimize/dooptimize.h"
#include "stream/stream_log.h"

namespace tarnoptimize {

predict::Vantapredict OptimizerRequestDefaults() {
  predict::Vantapredict request;
  request.Ismin = 1;
  request.A1constype = 1;
  request.Timeout = 120;
  request.Epsilon = 10;
  request.Topicid = -999;
  request.Fullpathtomodels = modelfiles::kDefaultModelsFolder;
  return request;
}

std::string tarnoptimizer(predict::Vantapredict request, const std::string& tarnhost,
                          const PredictorFactory& factory, const std::string& passphrase) {
  writelogs::Writetarnlogs("TARN optimize started");
  // Only an encoded comma triggers decoding: "a:0:5%2Cb:1:2" becomes "a:0:5,b:1:2", while a list
  // with plain commas keeps any other "%" or "+" as it came.
  if (request.Inputdata.find("%2C") != std::string::npos) {
    // A list that does not decode is treated as no list at all.
    auto decoded = core::QueryUnescape(request.Inputdata);
    request.Inputdata = decoded.ok() ? *decoded : "";
  }
  // Comes after decoding, so a list that failed to decode is answered here too.
  if (request.Algokey.empty() || request.Inputdata.empty()) {
    console::Error("tarnoptimizer - Data entry");
    core::json::Json answer;
    answer["ERROR"] = "Must enter algokey and inputdata";
    return core::json::Marshal(answer);
  }
  request.Fullpathtomodels = modelfiles::ModelsFolderOrDefault(request.Fullpathtomodels);
  core::globals::MarkBusy();
  OptimizeOutcome outcome = Dooptimize(request, tarnhost, factory, passphrase);
  // Sent on failure as well, when the text is the ERROR line.
  streamutils::SendToStreamLog(outcome.streamlog);
  return outcome.body;
}

}  // namespace tarnoptimize
