// /tarnoptimize: searches the inputs that minimise or maximise a model's prediction.
#include "optimize/tarnoptimizer.h"

#include "core/console.h"
#include "core/filelog.h"
#include "core/globals.h"
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Starts from the optimizer's default record, binds the request's parameters over it, and runs the
// search within this call, answering with its text. Parameters that can't be read are also logged
// and reported on the console before the handler leaves.
void CounterStore::tarnoptimizer(const httplib::Request& req, httplib::Response& res) {
  // The request record shared with /vantapredict; the constraint list travels
  // in its Inputdata field.
  predict::Vantapredict request = tarnoptimize::OptimizerRequestDefaults();
  Opening opening = OpenRequest(req, res, "tarnoptimizer", [&](Params& p) {
    p.Text("algokey", request.Algokey)
        .Text("constraints", request.Inputdata)
        .Int("ismin", request.Ismin)
        .Int("stretchbounds", request.Stretch)
        .Int("a1constype", request.A1constype)
        .Int("timeout", request.Timeout)
        .Int("usedeploy", request.Usedeploy)
        .Int("epsilon", request.Epsilon)
        .Int("topicid", request.Topicid)
        .Path("fullpathtomodels", request.Fullpathtomodels)
        .Text("identifier", request.Identifier);
  });
  // This branch only records the failure and doesn't return: kBadParams then meets the check
  // below, which ends the handler for it as for every outcome other than kOk.
  if (opening == Opening::kBadParams) {
    writelogs::Writetarnlogs("TARN optimize error");
    console::Error("tarnoptimizer - Form parse error");
  }
  if (opening != Opening::kOk) return;
  // The passphrase is passed twice, once to the factory that supplies predictors and once to the
  // optimizer itself.
  Answer(res, tarnoptimize::tarnoptimizer(
                  std::move(request), req.get_header_value("Host"),
                  tarnoptimize::DispatchPredictorFactory(core::globals::Settings().modelpassphrase),
                  core::globals::Settings().modelpassphrase));
}

}  // namespace server
