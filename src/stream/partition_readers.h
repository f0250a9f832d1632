// How many partition readers one collection may start. Each reader is a
// thread with two Kafka clients of its own (each with threads of its own), so
// the count follows the topic's real partitions and never passes a fixed
// maximum: a request for thousands of readers must not exhaust the process.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"
#include "stream/kafka_client.h"

namespace streamutils {

inline constexpr int64_t kMaxPartitionReaders = 256;

// numpartition readers within the fixed maximum. The error reads
// "numpartition=<n> is more than the 256 partitions TARN reads at once".
core::Status CheckReaderLimit(int64_t numpartition);

// Checks a request to read partitions 0 .. numpartition - 1 of topic: within
// the fixed maximum, and no more than the topic's partitions as the broker's
// metadata gives them ("numpartition=<n> is more than the partition count <p>
// of topic:<topic>"). When the broker cannot tell (an unknown topic, no answer)
// only the fixed maximum applies; the readers then report what they find.
core::Status CheckPartitionReaders(KafkaClient& client, const std::string& topic, int64_t numpartition);
// The same with a client of its own on cluster (made without console lines).
core::Status CheckPartitionReaders(const std::string& cluster, int enabletls, const std::string& topic,
                                   int64_t numpartition);

}  // namespace streamutils
