// The request records of the two anomaly endpoints, with the defaults that
// absent or empty parameters keep.
#pragma once

#include <cstdint>
#include <string>

namespace anomalyendpoints {

// The topic id of stream mode; any other topic id selects file mode.
inline constexpr int kStreamMode = -999;

// /morayanomalytraintarn: learns peer groups from a training document.
struct AnomalyTrainRequest {
  std::string Brokerhost;
  int64_t Brokerport = 0;
  std::string Consumefrom;
  std::string Produceto;  // required
  std::string Consumerid;
  std::string Producerid;
  int Partition = -1;  // -1: partitions 0 .. Numpartition - 1
  int Numpartition = 0;
  int64_t Offset = -1;
  std::string Flags;  // training flags
  // Accepted for compatibility; the values used come from Flags.
  int64_t Lag = 5;
  std::string Zthresh = "3.5";
  std::string Influence = "0.5";
  int64_t Threshstring = 7;
  int64_t Threshnumber = 200;
  std::string Companyname;  // required
  int Enabletls = 0;
  int64_t Delay = 100;          // accepted; changes nothing
  std::string Morayconfigfile;  // required
  int64_t Topicid = kStreamMode;
  std::string Maintrainingfile;        // file mode: the training document
  std::string Fullpathtotrainingdata;  // file mode: folder named in "Produceto"
};

// /morayanomalypredicttarn: scores a test document against peer groups.
struct AnomalyPredictRequest {
  std::string Brokerhost;
  int64_t Brokerport = 0;
  std::string Consumefrom;  // topic of the peer-group records
  std::string Produceto;    // topic of the risk record
  std::string Consumerid;
  std::string Producerid;
  std::string Companyname;  // required
  std::string Inputstream;  // topic of the test data
  std::string Consumeridinputstream;
  int Peergrouppartition = 0;
  int Inputstreampartition = 0;  // -1: the partition check uses Numpartition
  int Numpartition = 0;
  int64_t Offset = -1;  // accepted; reading starts from the newest message
  int Enabletls = 0;
  int64_t Delay = 1000;         // accepted; changes nothing
  std::string Morayconfigfile;  // required
  std::string Flags;            // prediction flags, required
  int64_t Topicid = kStreamMode;
  std::string Fullpathtopeergroupdata;  // file mode: a peer-group record
  std::string Fullpathtotestdata;       // file mode: the test document
};

}  // namespace anomalyendpoints
