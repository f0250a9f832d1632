// /moraytraining: trains a model from data that MORAY streams through Kafka.
#include "moray/moraytraining.h"
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Turns the request's parameters into a MoraytrainingRequest and hands it, with the client's Host
// header, to the training run, whose returned text becomes the answer.
void CounterStore::moraytraining(const httplib::Request& req, httplib::Response& res) {
  ::moraytraining::MoraytrainingRequest r;
  // The lambda holds r by reference, so r has to exist before this call; its fields are ready for
  // use once the call returns kOk.
  Opening opening = OpenRequest(req, res, "moraytraining", [&](Params& p) {
    // islogistic is an integer in this record, though /vantapredict and /export bind the same
    // parameter name as text. minforecast and maxseconds are bound as text, so this handler passes
    // them on without turning them into numbers.
    p.Text("brokerhost", r.Brokerhost)
        .Int("brokerport", r.Brokerport)
        .Text("consumefrom", r.Consumefrom)
        .Text("produceto", r.Produceto)
        .Text("consumerid", r.Consumerid)
        .Text("producerid", r.Producerid)
        .Text("companyname", r.Companyname)
        .Int("islogistic", r.Islogistic)
        .Int("modelruns", r.Modelruns)
        .Int("enabletls", r.Enabletls)
        .Int("deploy", r.Deploy)
        .Int("partition", r.Partition)
        .Int("numpartition", r.Numpartition)
        .Int("delay", r.Delay)
        .Path("morayconfigfile", r.Morayconfigfile)
        .Int("offset", r.Offset)
        .Int("modelsearchtuner", r.Modelsearchtuner)
        .Int("topicid", r.Topicid)
        .Path("trainingdatafilepath", r.Trainingdatafilepath)
        .Path("trainingdatafilepathonly", r.Trainingdatafilepathonly)
        .Text("identifier", r.Identifier)
        .Text("minforecast", r.Minforecast)
        .Text("families", r.Families)
        .Text("maxseconds", r.Maxseconds);
  });
  if (opening != Opening::kOk) return;
  // Training and producing run on this thread; the answer comes when both are done.
  Answer(res, ::moraytraining::Runmoraytraining(r, req.get_header_value("Host")));
}

}  // namespace server
