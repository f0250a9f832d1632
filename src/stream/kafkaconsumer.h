// Stream consumption: the newest message of each requested partition of a
// topic, read in parallel, one reader per partition. A pull-and-stop reader:
// it starts from an offset worked out from the newest offset, reads to the end
// of what is there and returns; no consumer offsets are committed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/status.h"
#include "stream/collector.h"
#include "stream/kafka_client.h"
#include "stream/kafka_config.h"

namespace kafkaconsumer {

// The arguments of a collection.
struct CollectionRequest {
  int numpartitions = 1;  // number of partition readers
  int enabletls = 0;
  int64_t maxrows = 0;       // messages to step back from the newest offset
  int64_t offset = -1;       // -1: start from the newest message
  int formattype = 1;        // 1: keep only the newest message (the only mode)
  std::string kafkacluster;  // comma-separated broker list
  std::string topic;
  std::string consumerid;
  int mpartition = -1;  // -1: partitions 0 .. numpartitions - 1; else this one
  std::string filter;
  std::string comingfrom;  // calling endpoint, for console lines
  int64_t topicid = -999;
};

struct CollectionResult {
  std::string text;     // the partition result texts joined in completion order
  int64_t bytes = 0;    // total length of the partition result texts
  int64_t zero = 0;     // always 0
  std::string offsets;  // "\"LastOffset_partition_<p>\":<offset>," per partition with a result
  // Set when the readers could not all run (too many asked for, or a thread
  // could not be started); the texts are then incomplete and not to be used.
  core::Status error;
};

// Reads the partitions of the request in parallel and joins their results.
// More readers than kMaxPartitionReaders are refused without reading. When a
// reader thread cannot be started, the readers already running are waited
// for and the result carries the error.
CollectionResult consumelinuxchannels(const CollectionRequest& request);
CollectionResult consumelinuxchannels(int numpartitions, int enabletls, int64_t maxrows, int64_t offset,
                                      int formattype, const std::string& kafkacluster,
                                      const std::string& topic, const std::string& consumerid, int mpartition,
                                      const std::string& filter, const std::string& comingfrom, int64_t topicid);

// The newest offset of the partition (the offset the next produced message
// will get); -1 when the client cannot tell. The error is always ok.
std::pair<int64_t, core::Status> getlastoffsetchannel(streamutils::KafkaClient& client,
                                                      const std::string& topic, int enabletls,
                                                      int32_t partition);

struct StartconsumerOptions {
  int formattype = 1;
  int64_t endoffset = 0;
  std::string debug = "1";  // "1" prints the collector's console lines
  std::string filter;
  std::string comingfrom;
  int64_t topicid = -999;
};

// The kept text, the first consumer error and the last offset.
using StartconsumerResult = Collected;

// Collects one partition from start to options.endoffset, keeping the newest
// message. Ends on the final marker, a consumer error, an empty message, the
// quit signal of the reader or an interrupt signal.
StartconsumerResult Startconsumer(streamutils::KafkaClient& consumer,
                                  const streamutils::KafkaConfig& settings, const std::string& topic,
                                  int32_t partition, int64_t start, const std::string& consumerid,
                                  const StartconsumerOptions& options);

// The result of reading one partition.
struct Consumelinuxmess {
  std::string Topic;
  std::string Mainjson;  // the partition result text
  int64_t Lastoffset = 0;
  std::string Merr;

  // Works out start and end offsets from start and the newest offset, reads
  // the partition and stores the result; returns the text and the last offset.
  std::pair<std::string, int64_t> consumelinux(streamutils::KafkaClient& client,
                                               streamutils::KafkaClient& consumer,
                                               const streamutils::KafkaConfig& settings,
                                               const CollectionRequest& request, int32_t partition,
                                               int64_t start);
};

}  // namespace kafkaconsumer
