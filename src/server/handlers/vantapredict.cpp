// /vantapredict: a checked prediction from a stored model for one input row.
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Request parameters of /vantapredict.
struct VantapredictRequest {
  std::string Algokey;
  std::string Inputdata;
  int64_t Usedeploy = 0;
  std::string Fieldnames;
  int64_t Topicid = 0;
  std::string Islogistic;
  std::string Fullpathtomodels;
  std::string Identifier;
};

void CounterStore::vantapredict(const httplib::Request& req, httplib::Response& res) {
  VantapredictRequest request;
  Opening opening = OpenRequest(req, res, "vantapredict", [&](Params& p) {
    p.Text("algokey", request.Algokey)
        .Text("inputdata", request.Inputdata)
        .Int("usedeploy", request.Usedeploy)
        .Text("fieldnames", request.Fieldnames)
        .Int("topicid", request.Topicid)
        .Text("islogistic", request.Islogistic)
        .Text("fullpathtomodels", request.Fullpathtomodels)
        .Text("identifier", request.Identifier);
  });
  if (opening != Opening::kOk) return;
  // Prediction is not wired in yet: the answer stays empty.
  Answer(res, "");
}

}  // namespace server
