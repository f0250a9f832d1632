// /tarnoptimize: searches the inputs that minimise or maximise a model's prediction.
#include "core/console.h"
#include "core/filelog.h"
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Request parameters of /tarnoptimize.
struct TarnoptimizeRequest {
  std::string Algokey;
  std::string Constraints;
  int64_t Ismin = 1;
  int64_t Stretchbounds = 0;
  int64_t A1constype = 1;
  int64_t Timeout = 120;
  int64_t Usedeploy = 0;
  int64_t Epsilon = 10;
  int64_t Topicid = -999;
  std::string Fullpathtomodels = "./models";
  std::string Identifier;
};

void CounterStore::tarnoptimizer(const httplib::Request& req, httplib::Response& res) {
  TarnoptimizeRequest request;
  Opening opening = OpenRequest(req, res, "tarnoptimizer", [&](Params& p) {
    p.Text("algokey", request.Algokey)
        .Text("constraints", request.Constraints)
        .Int("ismin", request.Ismin)
        .Int("stretchbounds", request.Stretchbounds)
        .Int("a1constype", request.A1constype)
        .Int("timeout", request.Timeout)
        .Int("usedeploy", request.Usedeploy)
        .Int("epsilon", request.Epsilon)
        .Int("topicid", request.Topicid)
        .Text("fullpathtomodels", request.Fullpathtomodels)
        .Text("identifier", request.Identifier);
  });
  if (opening == Opening::kBadParams) {
    writelogs::Writetarnlogs("TARN optimize error");
    console::Error("tarnoptimizer - Form parse error");
  }
  if (opening != Opening::kOk) return;
  // The optimizer is not wired in yet: the answer stays empty.
  Answer(res, "");
}

}  // namespace server
