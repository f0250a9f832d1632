// The risk record: what the prediction endpoint produces to its topic and
// answers. Members in this order, without blanks except the one before the
// "Riskdetails" object:
//   "Createdon", ["Topicid"], "Unixtime", "Kafkakey", "Consumefrom",
//   ["Peergroup"], "Inputstream", "Producedto", "Producerid", "Riskresults",
//   "TransactionCounts", "AnomalyCounts", "Flags", "Riskdetails": {...}
// (the bracketed members in file mode only).
#pragma once

#include <cstdint>
#include <string>

#include "anomaly/anomalycheck.h"
#include "anomaly/flags.h"

namespace anomalyendpoints {

struct RiskRecordHeader {
  bool file_mode = false;
  std::string created_on;   // console time stamp
  uint64_t unixtime = 0;    // nanoseconds since 1970-01-01 UTC
  int64_t topicid = 0;         // file mode only
  std::string kafkakey;     // the record's message key
  std::string consumefrom;  // the peer-group topic, or in file mode the test-data file
  std::string peergroup;    // file mode only: the peer-group file as given
  std::string inputstream;
  std::string producedto;
  std::string producerid;
};

// "Anomaly_<field>" and "Peers_<field>" of every numeric, then every string
// field of the check; a field without anomalies lists ["NoAnomalyFound"].
std::string RiskDetails(const peergroupanalysis::AnomalyCheck& check);

std::string RiskRecord(const RiskRecordHeader& header, const peergroupanalysis::Flags& flags,
                       const peergroupanalysis::AnomalyCheck& check);

// The record without its final brace, then "Partition" and "Offset".
std::string RiskAnswer(const std::string& record, const std::string& partition, const std::string& offset);

}  // namespace anomalyendpoints
