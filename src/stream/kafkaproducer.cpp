/*
 * Sends one keyed message and blocks until it is acknowledged, fails or times out, turning
 * librdkafka's asynchronous produce into a plain call. Startproducer builds a producer through
 * InitKafkaEventClient, which adjusts the config before Create reads it, sends once, and drops the
 * producer on return. Inside Send, produce only queues the message; polling runs the delivery
 * callback on the same thread, which fills the one report_ that Send waits on. One producer can
 * therefore carry one Send at a time.
 */
#include "stream/kafkaproducer.h"

#include <chrono>
#include <map>

#include "core/console.h"
#include "stream/kafka_client.h"

namespace kafkaproducer {
namespace {

constexpr int kMaxMessageBytes = 2000000;
// A message not acknowledged within this time fails; the broker was reachable
// when the producer was made, so this only bounds a broker that stops answering.
constexpr int kMessageTimeoutMs = 30000;

// Chooses the partition from the key so that a key always lands in the same
// partition, also across clients that hash keys the same way.
class KeyHashPartitioner : public RdKafka::PartitionerCb {
 public:
  int32_t partitioner_cb(const RdKafka::Topic*, const std::string* key, int32_t partition_cnt,
                         void*) override {
    return HashPartition(key ? std::string_view(*key) : std::string_view(), partition_cnt);
  }
};

class DeliveryReport : public RdKafka::DeliveryReportCb {
 public:
  void dr_cb(RdKafka::Message& message) override {
    done = true;
    // The values are copied because librdkafka's message is valid only during the callback. Purged
    // and timed-out messages arrive here too, with err set.
    err = message.err();
    errstr = message.errstr();
    partition = message.partition();
    offset = message.offset();
  }
  bool done = false;
  RdKafka::ErrorCode err = RdKafka::ERR_NO_ERROR;
  std::string errstr;
  int32_t partition = -1;
  int64_t offset = -1;
};

class LibrdkafkaProducer : public SyncProducer {
 public:
  static core::Result<std::unique_ptr<LibrdkafkaProducer>> Create(const std::vector<std::string>& brokers,
                                                                  const streamutils::KafkaConfig& config) {
    RETURN_IF_ERROR(streamutils::CheckBrokers(brokers));
    std::unique_ptr<LibrdkafkaProducer> producer(new LibrdkafkaProducer());
    // The configuration keeps raw pointers to events_ and report_, so the producer object is
    // allocated first; moving the unique_ptr later leaves those addresses unchanged.
    auto conf = streamutils::MakeClientConf(config, brokers, &producer->events_,
                                            {{"message.timeout.ms", std::to_string(kMessageTimeoutMs)}});
    if (!conf.ok()) return conf.status();
    std::string errstr;
    if ((*conf)->set("dr_cb", &producer->report_, errstr) != RdKafka::Conf::CONF_OK)
      return core::Error("kafka: " + errstr);
    producer->handle_.reset(RdKafka::Producer::create(conf->get(), errstr));
    if (!producer->handle_) return core::Error("kafka: cannot create producer: " + errstr);
    RETURN_IF_ERROR(streamutils::WaitForCluster(*producer->handle_, producer->events_,
                                                streamutils::ConnectLimit(config)));
    return producer;
  }

  ~LibrdkafkaProducer() override {
    if (handle_ && handle_->outq_len() > 0) {
      // Purging fails what is still queued or in flight, and flush then serves those reports for
      // up to a second. It runs in the destructor body because report_ must still exist when the
      // callback fires.
      handle_->purge(RdKafka::Producer::PURGE_QUEUE | RdKafka::Producer::PURGE_INFLIGHT);
      handle_->flush(1000);
    }
  }

  core::Result<Landed> Send(const std::string& topic, const std::string& message,
                            const std::string& key) override {
    auto handle_topic = TopicHandle(topic);
    if (!handle_topic.ok()) return handle_topic.status();
    // Clears the previous outcome, or the loop below would see done already true. Assigning in
    // place keeps the address registered as dr_cb.
    report_ = DeliveryReport();
    // PARTITION_UA leaves the choice to the key partitioner. With RK_MSG_COPY librdkafka takes its
    // own copy of the payload, so the const_cast leads to no write to message.
    RdKafka::ErrorCode err =
        handle_->produce(*handle_topic, RdKafka::Topic::PARTITION_UA, RdKafka::Producer::RK_MSG_COPY,
                         const_cast<char*>(message.data()), message.size(), &key, nullptr);
    if (err != RdKafka::ERR_NO_ERROR) return core::Error("kafka: " + RdKafka::err2str(err));
    using Clock = std::chrono::steady_clock;
    // 35 seconds in all, 5 more than message.timeout.ms, so the library's own timeout normally
    // reports first, with its specific error.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kMessageTimeoutMs + 5000);
    while (!report_.done) {
      handle_->poll(100);
      // Tested again before the failure checks, so an acknowledgement served by this poll wins
      // over a broker outage or deadline seen at the same time.
      if (report_.done) break;
      const bool all_down = events_.AllBrokersDown();
      if (all_down || Clock::now() >= deadline) {
        handle_->purge(RdKafka::Producer::PURGE_QUEUE | RdKafka::Producer::PURGE_INFLIGHT);
        // Serves the report of the purged message now; left in the queue, it could be taken by a
        // later Send as its own result.
        handle_->poll(0);
        if (all_down)
          return core::Error("kafka: client has run out of available brokers to talk to: " +
                             events_.LastError());
        return core::Error("kafka: the broker did not acknowledge the message in time");
      }
    }
    if (report_.err != RdKafka::ERR_NO_ERROR)
      return core::Error("kafka: " +
                         (report_.errstr.empty() ? RdKafka::err2str(report_.err) : report_.errstr));
    return Landed{report_.partition, report_.offset};
  }

 private:
  LibrdkafkaProducer() = default;

  // The key partitioner is a setting of the topic handle (librdkafka calls it
  // only for topics made with it). librdkafka shares one topic per name within
  // a producer, so the handle is made once and kept while the producer lives.
  core::Result<RdKafka::Topic*> TopicHandle(const std::string& topic) {
    auto found = topics_.find(topic);
    if (found != topics_.end()) return found->second.get();
    std::string errstr;
    std::unique_ptr<RdKafka::Conf> topic_conf(RdKafka::Conf::create(RdKafka::Conf::CONF_TOPIC));
    if (topic_conf->set("partitioner_cb", &partitioner_, errstr) != RdKafka::Conf::CONF_OK)
      return core::Error("kafka: " + errstr);
    std::unique_ptr<RdKafka::Topic> made(
        RdKafka::Topic::create(handle_.get(), topic, topic_conf.get(), errstr));
    if (!made) return core::Error("kafka: cannot open topic " + topic + ": " + errstr);
    RdKafka::Topic* raw = made.get();
    topics_.emplace(topic, std::move(made));
    return raw;
  }

  // Callbacks are declared before the handle so that they outlive it.
  streamutils::ClientEvents events_;
  KeyHashPartitioner partitioner_;
  DeliveryReport report_;
  std::unique_ptr<RdKafka::Producer> handle_;
  std::map<std::string, std::unique_ptr<RdKafka::Topic>> topics_;  // released before handle_
};

}  // namespace

int32_t HashPartition(std::string_view key, int32_t partitions) {
  if (partitions <= 0) return 0;
  uint32_t hash = 2166136261u;
  for (unsigned char byte : key) {
    hash ^= byte;
    hash *= 16777619u;
  }
  // The cast makes hashes from 2^31 up negative, and C++ remainders keep that sign. Key "a" hashes
  // to 3826002220, which is -468965076 as int32_t; with 10 partitions the remainder is -6 and the
  // result 6. Taking the modulo unsigned would give 0 and move existing keys.
  int32_t partition = static_cast<int32_t>(hash) % partitions;
  return partition < 0 ? -partition : partition;
}

core::Result<std::unique_ptr<SyncProducer>> InitKafkaEventClient(
    const std::vector<std::string>& kafkahostport, streamutils::KafkaConfig& config) {
  config.producer_return_successes = true;
  config.producer_max_message_bytes = kMaxMessageBytes;
  auto producer = LibrdkafkaProducer::Create(kafkahostport, config);
  if (!producer.ok()) {
    console::Error("InitKafkaEventClient " + producer.message());
    return producer.status();
  }
  return std::unique_ptr<SyncProducer>(std::move(producer).value());
}

ProduceResult Startproducer(const std::vector<std::string>& kafkahostport,
                            const streamutils::KafkaConfig& config, const std::string& topic,
                            const std::string& message, const std::string& kkey) {
  console::Info("Startproducer Kafka host/port=");
  console::PrintLine(streamutils::ListText(kafkahostport));
  // InitKafkaEventClient writes to the config it gets, so a copy keeps the caller's unchanged.
  streamutils::KafkaConfig producer_config = config;
  auto producer = InitKafkaEventClient(kafkahostport, producer_config);
  if (!producer.ok()) {
    console::Warn("Startproducer Writing message - " + topic + ":" + producer.message());
    return ProduceResult{producer.status()};
  }
  auto landed = (*producer)->Send(topic, message, kkey);
  if (!landed.ok()) {
    console::Error("Startproducer Sending message - " + topic + ":" + landed.message());
    return ProduceResult{landed.status()};
  }
  return ProduceResult{core::Status::Ok(), std::to_string(landed->partition), std::to_string(landed->offset)};
}

}  // namespace kafkaproducer
