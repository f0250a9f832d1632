// The request of /moraytraining: its parameters with their defaults, and the
// checks made before any work starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"

namespace moraytraining {

// Request parameters; an absent or empty parameter keeps the default.
struct MoraytrainingRequest {
  std::string Brokerhost;  // given: the cluster is Brokerhost:Brokerport
  int64_t Brokerport = 0;
  std::string Consumefrom;  // topic that holds the training data
  std::string Produceto;    // required: topic that receives the result
  std::string Consumerid;   // required: also names the CSV file
  std::string Producerid;   // required
  std::string Companyname;  // required
  int64_t Islogistic = 0;   // non-zero: classification
  int64_t Modelruns = 0;
  int64_t Enabletls = 0;
  int64_t Deploy = 0;
  int64_t Partition = -1;  // -1: partitions 0 .. Numpartition - 1
  int64_t Numpartition = 3;
  int64_t Delay = 100;  // accepted and passed along; changes nothing
  std::string Morayconfigfile;  // required: the MORAY settings file
  int64_t Offset = -1;          // -1: the newest message
  int64_t Modelsearchtuner = 80;
  int64_t Topicid = -999;  // -999: read from Kafka; else from Trainingdatafilepath
  std::string Trainingdatafilepath;
  std::string Trainingdatafilepathonly = "./models";  // folder of the CSV file and the models
  std::string Identifier;
  std::string Minforecast = "0";
  std::string Families;  // "spec", "all" or empty (the service's TARNFAMILIES)
  std::string Maxseconds;  // the time budget in seconds, or empty (the service's TARNMAXSECONDS)
};

inline constexpr int64_t kStreamTopicid = -999;

inline constexpr char kRequiredParametersAnswer[] =
    "{\"ERROR\":\"TARN must specify produceto,morayconfigfile,companyname,consumerid,producerid.\"}";

// True when one of produceto, morayconfigfile, companyname, consumerid,
// producerid is empty.
bool MissingRequiredParameter(const MoraytrainingRequest& request);

// A tuner above 100 or below 0 becomes 80.
int64_t CorrectSearchTuner(int64_t modelsearchtuner);

// The consumer id names the CSV file in the models folder, so it must stay a
// plain file name: one holding "/", "\" or ".." is refused.
core::Status CheckConsumerId(const std::string& consumerid);
// The JSON answer for a refused consumer id.
std::string UnsafeConsumerIdAnswer();

// The partitions to read: 0 .. numpartition - 1 when partition is -1 (empty
// when numpartition is 0 or less), otherwise partition alone. The caller bounds
// numpartition first (streamutils::CheckPartitionReaders).
std::vector<int> PartitionList(int64_t partition, int64_t numpartition);

// A request integer for the int parameters of the libraries below: clamped,
// never wrapped (enabletls 4294967297 must not become 1).
int ClampToInt(int64_t value);

// The default text form of a list: "[0 1 2]".
std::string PartitionListText(const std::vector<int>& partitions);

}  // namespace moraytraining
