// /training: trains a model from a CSV file on the server's disk.
#include "server/counter_store.h"
#include "server/request_opening.h"
#include "train/training_endpoint.h"

namespace server {

void CounterStore::training(const httplib::Request& req, httplib::Response& res) {
  train::Training request;
  Opening opening = OpenRequest(
      req, res, "training",
      [&](Params& p) {
        p.Path("csvfile", request.Filename)
            .Text("depvar", request.Depvar)
            .Int("modelruns", request.Modelruns)
            .Int("classify", request.Classify)
            .Int("deploy", request.Deploy)
            .Text("tarnremoterootpath", request.Tarnremotepath)
            .Path("credsfile", request.Credsfile)
            .Int("modelsearchtuner", request.modelsearchtuner)
            .Text("families", request.Families)
            .Text("maxseconds", request.Maxseconds);
      },
      RequestDump::kYes);
  if (opening != Opening::kOk) return;
  // The echo line goes first; the record (or the failure) follows when
  // training ends, which may take minutes.
  Answer(res, train::TrainingEcho(request) + train::RunTraining(request));
}

}  // namespace server
