// /movetodeploy: deploys a trained model locally or over SFTP.
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Request record of /movetodeploy.
struct Movetodeploy {
  std::string Algokey;
  int64_t Mode = 0;
  std::string Credsfile;
  std::string Tarnrootpath;
};

void CounterStore::movetodeploy(const httplib::Request& req, httplib::Response& res) {
  Movetodeploy request;
  Opening opening = OpenRequest(req, res, "movetodeploy", [&](Params& p) {
    p.Text("algokey", request.Algokey)
        .Int("mode", request.Mode)
        .Text("credsfile", request.Credsfile)
        .Text("tarnremoterootfolder", request.Tarnrootpath);
  });
  if (opening != Opening::kOk) return;
  // Deployment is not wired in yet: the answer stays empty.
  Answer(res, "");
}

}  // namespace server
