// /morayanomalytraintarn: learns peer groups from streamed data.
#include "anomalyendpoints/morayanomalytraintarn.h"

#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Fills an AnomalyTrainRequest from the request's parameters and answers with the text that the
// learning step returns, so the client waits until that step is over.
void CounterStore::morayanomalytraintarn(const httplib::Request& req, httplib::Response& res) {
  anomalyendpoints::AnomalyTrainRequest r;
  Opening opening = OpenRequest(req, res, "morayanomalytraintarn", [&](Params& p) {
    // zthresh and influence are bound as text while threshstring and threshnumber are bound as
    // integers, so the first two reach the training code unconverted. A change of type in the
    // record needs the matching change between Text and Int here.
    p.Text("brokerhost", r.Brokerhost)
        .Int("brokerport", r.Brokerport)
        .Text("consumefrom", r.Consumefrom)
        .Text("produceto", r.Produceto)
        .Text("consumerid", r.Consumerid)
        .Text("producerid", r.Producerid)
        .Int("partition", r.Partition)
        .Int("numpartition", r.Numpartition)
        .Int("offset", r.Offset)
        .Text("flags", r.Flags)
        .Int("lag", r.Lag)
        .Text("zthresh", r.Zthresh)
        .Text("influence", r.Influence)
        .Int("threshstring", r.Threshstring)
        .Int("threshnumber", r.Threshnumber)
        .Text("companyname", r.Companyname)
        .Int("enabletls", r.Enabletls)
        .Int("delay", r.Delay)
        .Path("morayconfigfile", r.Morayconfigfile)
        .Int("topicid", r.Topicid)
        .Path("maintrainingfile", r.Maintrainingfile)
        .Path("fullpathtotrainingdata", r.Fullpathtotrainingdata);
  });
  // On any other outcome the handler leaves before learning starts and adds nothing to res itself.
  if (opening != Opening::kOk) return;
  Answer(res, anomalyendpoints::Morayanomalytraintarn(r));
}

}  // namespace server
