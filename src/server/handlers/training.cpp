// /training: trains a model from a CSV file on the server's disk.
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Request record of /training.
struct Training {
  std::string Filename;
  std::string Depvar;
  int64_t Modelruns = 25;
  int64_t Classify = 0;
  int64_t Deploy = 0;
  std::string Tarnremotepath;
  std::string Credsfile;
  int64_t modelsearchtuner = 80;
};

void CounterStore::training(const httplib::Request& req, httplib::Response& res) {
  Training request;
  Opening opening = OpenRequest(
      req, res, "training",
      [&](Params& p) {
        p.Text("csvfile", request.Filename)
            .Text("depvar", request.Depvar)
            .Int("modelruns", request.Modelruns)
            .Int("classify", request.Classify)
            .Int("deploy", request.Deploy)
            .Text("tarnremoterootpath", request.Tarnremotepath)
            .Text("credsfile", request.Credsfile)
            .Int("modelsearchtuner", request.modelsearchtuner);
      },
      RequestDump::kYes);
  if (opening != Opening::kOk) return;
  // Training itself is not wired in yet: the answer stays empty.
  Answer(res, "");
}

}  // namespace server
