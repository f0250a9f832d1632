// The peer-group record: what the training endpoint produces to its topic
// and answers, and what the prediction endpoint reads back.
//
//   { "CreatedOn":...,<header members>,"numericstreams":{...}, "stringstreams":{...}}
//
// (one blank after the opening brace and one before "stringstreams", no other
// blanks between members).
#pragma once

#include <cstdint>
#include <string>

#include "anomaly/flags.h"
#include "anomaly/peergroups.h"

namespace anomalyendpoints {

struct PeerGroupRecordHeader {
  bool file_mode = false;
  std::string created_on;  // console time stamp
  uint64_t unixtime = 0;   // nanoseconds since 1970-01-01 UTC
  int64_t topicid = 0;        // file mode only
  std::string produceto;   // the topic, or in file mode the record's file path
  std::string producerid;
  std::string consumefrom;    // the topic, or in file mode the training file path
  std::string kafkakey;       // stream mode: the record's own message key
  std::string data_kafkakey;  // stream mode: the key of the training data
};

// A flag value as a JSON number: a leading "." gets a "0" in front; text that
// is still not a JSON number is written as the number it reads as (0 when it
// is none), so that the record always stays JSON.
std::string FlagNumber(const std::string& value);

// "numericstreams": the flag members (<topic>_threshnumber, _lag, _zthresh,
// _influence) of every numeric topic, then the numeric peer groups in key
// order; {} when there is no numeric peer group at all.
std::string NumericStreams(const peergroupanalysis::Flags& flags,
                           const peergroupanalysis::NumericValues& groups);
// "stringstreams": <topic>_threshnumber of every string topic, then the string
// peer groups; {} when there is none.
std::string StringStreams(const peergroupanalysis::Flags& flags,
                          const peergroupanalysis::StringValues& groups);

std::string PeerGroupRecord(const PeerGroupRecordHeader& header, const peergroupanalysis::Flags& flags,
                            const peergroupanalysis::PeerGroups& groups);

// The record without its final brace, then "Partition", "Offset" (decimal
// texts written as numbers) and "TrainingData_Partition".
std::string PeerGroupAnswer(const std::string& record, const std::string& partition,
                            const std::string& offset, int training_partition);

}  // namespace anomalyendpoints
