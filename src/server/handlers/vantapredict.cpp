// /vantapredict: a checked prediction from a stored model for one input row.
#include "predict/vantapredict.h"

#include <utility>

#include "core/globals.h"
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Binds one input row and the choice of model to a Vantapredict record, then answers with the text
// of the prediction run.
void CounterStore::vantapredict(const httplib::Request& req, httplib::Response& res) {
  predict::Vantapredict request;
  Opening opening = OpenRequest(req, res, "vantapredict", [&](Params& p) {
    // The /tarnoptimize handler fills the same record type but puts its constraint list in
    // Inputdata, so a change to that field affects both handlers.
    p.Text("algokey", request.Algokey)
        .Text("inputdata", request.Inputdata)
        .Int("usedeploy", request.Usedeploy)
        .Text("fieldnames", request.Fieldnames)
        .Int("topicid", request.Topicid)
        .Text("islogistic", request.Islogistic)
        .Path("fullpathtomodels", request.Fullpathtomodels)
        .Text("identifier", request.Identifier);
  });
  if (opening != Opening::kOk) return;
  // request is given away here, so nothing after this call may read it.
  Answer(res, predict::RunVantapredict(std::move(request), core::globals::Settings().modelpassphrase));
}

}  // namespace server
