// /morayanomalypredicttarn: scores streamed data against learnt peer groups.
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Request parameters of /morayanomalypredicttarn.
struct AnomalyPredictRequest {
  std::string Brokerhost;
  int64_t Brokerport = 0;
  std::string Consumefrom;
  std::string Produceto;
  std::string Consumerid;
  std::string Producerid;
  std::string Companyname;
  std::string Inputstream;
  std::string Consumeridinputstream;
  int64_t Peergrouppartition = 0;
  int64_t Inputstreampartition = 0;
  int64_t Numpartition = 0;
  int64_t Offset = -1;
  int64_t Enabletls = 0;
  int64_t Delay = 1000;
  std::string Morayconfigfile;
  std::string Flags;
  int64_t Topicid = -999;
  std::string Fullpathtopeergroupdata;
  std::string Fullpathtotestdata;
};

void CounterStore::morayanomalypredicttarn(const httplib::Request& req, httplib::Response& res) {
  AnomalyPredictRequest r;
  Opening opening = OpenRequest(req, res, "morayanomalypredicttarn", [&](Params& p) {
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
        .Text("morayconfigfile", r.Morayconfigfile)
        .Text("flags", r.Flags)
        .Int("topicid", r.Topicid)
        .Text("fullpathtopeergroupdata", r.Fullpathtopeergroupdata)
        .Text("fullpathtotestdata", r.Fullpathtotestdata);
  });
  if (opening != Opening::kOk) return;
  // Anomaly scoring is not wired in yet: the answer stays empty.
  Answer(res, "");
}

}  // namespace server
