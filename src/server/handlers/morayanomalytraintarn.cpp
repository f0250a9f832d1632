// /morayanomalytraintarn: learns peer groups from streamed data.
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Request parameters of /morayanomalytraintarn.
struct AnomalyTrainRequest {
  std::string Brokerhost;
  int64_t Brokerport = 0;
  std::string Consumefrom;
  std::string Produceto;
  std::string Consumerid;
  std::string Producerid;
  int64_t Partition = -1;
  int64_t Numpartition = 0;
  int64_t Offset = -1;
  std::string Flags;
  int64_t Lag = 5;
  std::string Zthresh = "3.5";
  std::string Influence = "0.5";
  int64_t Threshstring = 7;
  int64_t Threshnumber = 200;
  std::string Companyname;
  int64_t Enabletls = 0;
  int64_t Delay = 100;
  std::string Morayconfigfile;
  int64_t Topicid = -999;
  std::string Maintrainingfile;
  std::string Fullpathtotrainingdata;
};

void CounterStore::morayanomalytraintarn(const httplib::Request& req, httplib::Response& res) {
  AnomalyTrainRequest r;
  Opening opening = OpenRequest(req, res, "morayanomalytraintarn", [&](Params& p) {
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
        .Text("morayconfigfile", r.Morayconfigfile)
        .Int("topicid", r.Topicid)
        .Text("maintrainingfile", r.Maintrainingfile)
        .Text("fullpathtotrainingdata", r.Fullpathtotrainingdata);
  });
  if (opening != Opening::kOk) return;
  // Peer-group training is not wired in yet: the answer stays empty.
  Answer(res, "");
}

}  // namespace server
