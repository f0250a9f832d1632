// /moraytraining: trains a model from data that MORAY streams through Kafka.
#include "server/counter_store.h"
#include "server/request_opening.h"

namespace server {

// Request parameters of /moraytraining.
struct MoraytrainingRequest {
  std::string Brokerhost;
  int64_t Brokerport = 0;
  std::string Consumefrom;
  std::string Produceto;
  std::string Consumerid;
  std::string Producerid;
  std::string Companyname;
  int64_t Islogistic = 0;
  int64_t Modelruns = 0;
  int64_t Enabletls = 0;
  int64_t Deploy = 0;
  int64_t Partition = -1;
  int64_t Numpartition = 3;
  int64_t Delay = 100;
  std::string Morayconfigfile;
  int64_t Offset = -1;
  int64_t Modelsearchtuner = 80;
  int64_t Topicid = -999;
  std::string Trainingdatafilepath;
  std::string Trainingdatafilepathonly = "./models";
  std::string Identifier;
  std::string Minforecast = "0";
};

void CounterStore::moraytraining(const httplib::Request& req, httplib::Response& res) {
  MoraytrainingRequest r;
  Opening opening = OpenRequest(req, res, "moraytraining", [&](Params& p) {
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
        .Text("morayconfigfile", r.Morayconfigfile)
        .Int("offset", r.Offset)
        .Int("modelsearchtuner", r.Modelsearchtuner)
        .Int("topicid", r.Topicid)
        .Text("trainingdatafilepath", r.Trainingdatafilepath)
        .Text("trainingdatafilepathonly", r.Trainingdatafilepathonly)
        .Text("identifier", r.Identifier)
        .Text("minforecast", r.Minforecast);
  });
  if (opening != Opening::kOk) return;
  // Stream training is not wired in yet: the answer stays empty.
  Answer(res, "");
}

}  // namespace server
