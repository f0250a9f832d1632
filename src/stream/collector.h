// The collector of one partition: takes what the partition reader forwards
// and keeps only the newest message (format type 1).
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"
#include "stream/partition_feed.h"

namespace kafkaconsumer {

struct Collected {
  std::string text;        // the newest message without its last character, then ","
  core::Status err;        // the first consumer error seen
  int64_t lastoffset = 0;  // offset of the last message received; start when none came
};

// Runs the collection loop until the final marker, a consumer error, an empty
// message (WARN "Startconsumer No data found in topic: ..."), the reader's
// quit signal or an interrupt signal (SIGINT is taken over meanwhile).
Collected CollectNewest(PartitionFeed& feed, const std::string& topic, int32_t partition, int64_t start);

}  // namespace kafkaconsumer
