// The JSON description of a trained model that /moraytraining produces to its
// output topic: the training record with the request's members appended.
#pragma once

#include <cstdint>
#include <string>

namespace moraytraining {

struct ResultMembers {
  int64_t Topicid = -999;
  std::string ConsumeridFrom;
  std::string Producerid;
  std::string ConsumingFrom;  // the topic, or in file mode the file path with slashes
  std::string ProduceTo;
  std::string Companyname;
  std::string BrokerhostPort;  // the cluster used
  int64_t Islogistic = 0;
  std::string TARNHOST;         // the request's Host header
  std::string TARNMACHINENAME;  // this machine's host name
  int64_t Modelruns = 0;
  int64_t ModelSearchTuner = 80;  // after correction
  int64_t TrainingData_Partition = -1;
};

// The record JSON without its closing brace, then "Topicid" ... "TrainingData_Partition",
// "BytesWritten" (the length in bytes of the text up to and including the
// "TrainingData_Partition" member), "kafkakey" and the closing brace.
std::string BuildResultJson(const std::string& record_json, const ResultMembers& members,
                            const std::string& kafkakey);

// This machine's host name, empty when unknown.
std::string MachineName();

}  // namespace moraytraining
