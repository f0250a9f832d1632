// librdkafka handles made from a KafkaConfig: the cluster client that answers
// offset queries and opens partition consumers, and the factories getClient
// and getMaster. Every client is made per call, owns its connections and
// closes them when destroyed; nothing is pooled.
#pragma once

#include <librdkafka/rdkafkacpp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/status.h"
#include "stream/kafka_config.h"

namespace streamutils {

// The cluster text split at every comma, without trimming.
std::vector<std::string> SplitBrokers(const std::string& cluster);
// The default text form of a list of texts: "[host1:9092 host2:9092]".
std::string ListText(const std::vector<std::string>& brokers);
// An error when the list names no broker at all.
core::Status CheckBrokers(const std::vector<std::string>& brokers);

// Receives librdkafka's events. Its log lines are dropped (the console has
// its own lines); errors are remembered so that waits can end as soon as every
// broker is down instead of running into their time limit.
class ClientEvents : public RdKafka::EventCb {
 public:
  void event_cb(RdKafka::Event& event) override;
  bool AllBrokersDown() const { return all_brokers_down_.load(); }
  std::string LastError() const;

 private:
  std::atomic<bool> all_brokers_down_{false};
  mutable std::mutex mutex_;
  std::string last_error_;
};

// The librdkafka configuration of a client on brokers: the properties of
// config, then extra ones. Errors name the property that was refused.
core::Result<std::unique_ptr<RdKafka::Conf>> MakeClientConf(
    const KafkaConfig& config, const std::vector<std::string>& brokers, ClientEvents* events,
    const std::vector<std::pair<std::string, std::string>>& extra = {});

// Waits until some broker of the handle answers, at most limit; fails early
// when every broker is down.
core::Status WaitForCluster(RdKafka::Handle& handle, const ClientEvents& events,
                            std::chrono::milliseconds limit);

// How long a client waits for the cluster: the dial time-out, 30 s by default.
std::chrono::milliseconds ConnectLimit(const KafkaConfig& config);

// A consumer of one partition opened at an offset; stops when destroyed.
// Must not outlive the KafkaClient that opened it.
class PartitionConsumer {
 public:
  PartitionConsumer(RdKafka::Consumer* handle, std::unique_ptr<RdKafka::Topic> topic, int32_t partition);
  ~PartitionConsumer();
  PartitionConsumer(const PartitionConsumer&) = delete;
  PartitionConsumer& operator=(const PartitionConsumer&) = delete;

  // The next waiting message or event without blocking: err() is
  // ERR__TIMED_OUT when nothing waits, ERR__PARTITION_EOF at the end of the
  // partition, another code for a consumer error.
  std::unique_ptr<RdKafka::Message> Poll();
  // Serves the handle's events (broker state, errors).
  void ServeEvents();
  // The partition's newest offset as last reported by a fetch (no request);
  // negative while unknown.
  int64_t CachedHighWatermark();

 private:
  RdKafka::Consumer* handle_;
  std::string topic_name_;
  std::unique_ptr<RdKafka::Topic> topic_;
  int32_t partition_;
};

// A connection to the cluster: offset queries and partition consumers. It is
// both the "cluster client" and the "consumer" of the stream code.
class KafkaClient {
 public:
  // Creates the handle and waits until a broker answers (ConnectLimit).
  static core::Result<std::unique_ptr<KafkaClient>> Connect(const std::vector<std::string>& brokers,
                                                            const KafkaConfig& config);
  ~KafkaClient();
  KafkaClient(const KafkaClient&) = delete;
  KafkaClient& operator=(const KafkaClient&) = delete;

  // The lowest offset and the newest offset (the offset the next produced
  // message will get) of a partition.
  core::Result<std::pair<int64_t, int64_t>> Offsets(const std::string& topic, int32_t partition);
  // The number of partitions of topic from the cluster's metadata; an error
  // when the cluster does not know the topic or does not answer.
  core::Result<int> PartitionCount(const std::string& topic);
  // Opens a consumer of the partition at offset; offsets outside the range the
  // partition holds are refused, as are unknown topics and partitions.
  core::Result<std::unique_ptr<PartitionConsumer>> OpenPartition(const std::string& topic, int32_t partition,
                                                                 int64_t offset);
  const ClientEvents& events() const { return *events_; }

 private:
  KafkaClient(std::unique_ptr<ClientEvents> events, std::unique_ptr<RdKafka::Consumer> handle)
      : events_(std::move(events)), handle_(std::move(handle)) {}
  std::unique_ptr<ClientEvents> events_;  // outlives handle_
  std::unique_ptr<RdKafka::Consumer> handle_;
};

// A cluster client on kafkacluster (split at commas) with settings from
// getkafkasaslconfig, consumer errors returned and TCP keep-alive off. On
// failure prints "getClient Cannot create client on <cluster> - <error>".
core::Result<std::unique_ptr<KafkaClient>> getClient(const std::string& kafkacluster, int enabletls);
// A consumer on kafkacluster with settings from getkafkasaslconfig. Prints
// "getMaster"; on failure "getMaster Error getting Consumer".
core::Result<std::unique_ptr<KafkaClient>> getMaster(const std::string& kafkacluster, int enabletls);

}  // namespace streamutils
