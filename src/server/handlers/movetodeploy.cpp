// /movetodeploy: deploys a trained model locally or over SFTP.
#include "deploy/movetodeploy.h"

#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Reads which model to deploy, the mode and the credentials file into one record, and answers with
// the text the deployment returns.
void CounterStore::movetodeploy(const httplib::Request& req, httplib::Response& res) {
  deploy::Movetodeploy request;
  Opening opening = OpenRequest(req, res, "movetodeploy", [&](Params& p) {
    // tarnremoterootfolder fills Tarnrootpath; /training uses a different parameter name,
    // tarnremoterootpath.
    p.Text("algokey", request.Algokey)
        .Int("mode", request.Mode)
        .Path("credsfile", request.Credsfile)
        .Text("tarnremoterootfolder", request.Tarnrootpath);
  });
  if (opening != Opening::kOk) return;
  Answer(res, deploy::Runmovetodeploy(request));
}

}  // namespace server
