// /algoinfo: the training record of one algorithm key.
#include "server/counter_store.h"
#include "server/request_opening.h"
#include "modelinfo/algoinfo.h"

namespace server {

// Request record of /algoinfo; Topicid is not read from the request.
struct Algoinfo {
  std::string Algokey;
  int64_t Usedeploy = 0;
  int64_t Topicid = 0;
};

void CounterStore::algoinfo(const httplib::Request& req, httplib::Response& res) {
  Algoinfo request;
  Opening opening = OpenRequest(req, res, "algoinfo", [&](Params& p) {
    p.Text("algokey", request.Algokey).Int("usedeploy", request.Usedeploy);
  });
  if (opening != Opening::kOk) return;
  Answer(res, modelinfo::RunAlgoinfo(request.Algokey, static_cast<int>(request.Usedeploy)));
}

}  // namespace server
