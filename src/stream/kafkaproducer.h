// The synchronous producer: one keyed text message to a topic, reporting the
// partition and offset it landed at. Each call opens and closes its own
// producer connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "stream/kafka_config.h"

namespace kafkaproducer {

// The partition of a key for n partitions: the FNV-1a hash of the key bytes as
// a signed 32-bit number, modulo n, made non-negative.
int32_t HashPartition(std::string_view key, int32_t partitions);

class SyncProducer;

// A synchronous producer on kafkahostport. Sets "producer returns successes"
// and the 2,000,000-byte message limit on config first, and waits until a
// broker answers. On failure prints "InitKafkaEventClient <error>".
core::Result<std::unique_ptr<SyncProducer>> InitKafkaEventClient(
    const std::vector<std::string>& kafkahostport, streamutils::KafkaConfig& config);

struct ProduceResult {
  core::Status err;
  std::string partition = "-1";  // decimal text; "-1" on failure
  std::string offset = "-1";     // decimal text; "-1" on failure
};

// Sends message with key kkey to topic and waits for the broker's answer.
// Prints "Startproducer Kafka host/port=" and the broker list, and on failure
// the WARN (no producer) or ERROR (send failed) line.
ProduceResult Startproducer(const std::vector<std::string>& kafkahostport,
                            const streamutils::KafkaConfig& config, const std::string& topic,
                            const std::string& message, const std::string& kkey);

class SyncProducer {
 public:
  virtual ~SyncProducer() = default;
  struct Landed {
    int32_t partition;
    int64_t offset;
  };
  // Sends one message and waits for its delivery report.
  virtual core::Result<Landed> Send(const std::string& topic, const std::string& message,
                                    const std::string& key) = 0;
};

}  // namespace kafkaproducer
