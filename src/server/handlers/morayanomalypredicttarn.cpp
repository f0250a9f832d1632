// /morayanomalypredicttarn: scores streamed data against learnt peer groups.
#include "anomalyendpoints/morayanomalypredicttarn.h"

#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Binds the request's parameters to an AnomalyPredictRequest, runs the scoring within this call
// and sends the text it returns as the answer.
void CounterStore::morayanomalypredicttarn(const httplib::Request& req, httplib::Response& res) {
  anomalyendpoints::AnomalyPredictRequest r;
  Opening opening = OpenRequest(req, res, "morayanomalypredicttarn", [&](Params& p) {
    // Peer groups and input stream have separate partition fields, peergrouppartition and
    // inputstreampartition. Both are bound with Int, so swapping them would still compile; the
    // pairing of name and field is kept only here.
    p.Text("brokerhost", r.Brokerhost)
        .Int("brokerport", r.Brokerport)
        .Text("consumefrom", r.Consumefrom)
        .Text("produceto", r.Produceto)
        .Text("consumerid", r.Consumerid)
        .Text("producerid", r.Producerid)
        .Text("companyname", r.Companyname)
        .Text("inputstream", r.Inputstream)
        .Text("consumeridinputstream", r.Consumeridinputstream)
        .Int("peergrouppartition", r.Peergrouppartition)
        .Int("inputstreampartition", r.Inputstreampartition)
        .Int("numpartition", r.Numpartition)
        .Int("offset", r.Offset)
        .Int("enabletls", r.Enabletls)
        .Int("delay", r.Delay)
        .Path("morayconfigfile", r.Morayconfigfile)
        .Text("flags", r.Flags)
        .Int("topicid", r.Topicid)
        .Path("fullpathtopeergroupdata", r.Fullpathtopeergroupdata)
        .Path("fullpathtotestdata", r.Fullpathtotestdata);
  });
  // Scoring starts only after kOk, so it doesn't run on a record whose reading was cut short.
  if (opening != Opening::kOk) return;
  Answer(res, anomalyendpoints::Morayanomalypredicttarn(r));
}

}  // namespace server
