/*
 * Builds librdkafka consumer handles and wraps the calls the stream code makes on them. Connect
 * turns a KafkaConfig into a client configuration, creates the handle and waits in WaitForCluster
 * until metadata comes back, the broker-down flag is raised or the time limit passes. The flag and
 * the error text reach that wait through ClientEvents, which librdkafka calls while the handle is
 * polled. OpenPartition then checks the offset against the broker's range and starts a
 * PartitionConsumer that borrows the client's handle.
 */
#include "stream/kafka_client.h"

#include <algorithm>

#include "core/console.h"

namespace streamutils {
namespace {

constexpr std::chrono::milliseconds kDefaultConnectLimit{30000};
// Offset queries are one round trip to a broker that has already answered;
// the limit only guards against a broker that stops answering.
constexpr int kOffsetQueryLimitMs = 10000;
// Upper bound of one metadata attempt, so WaitForCluster looks at the broker-down flag about four
// times a second instead of blocking for the whole limit.
constexpr std::chrono::milliseconds kMetadataStep{250};

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> SplitBrokers(const std::string& cluster) {
  std::vector<std::string> brokers;
  size_t start = 0;
  // Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty entry.
  // The last piece is the one with no comma after it.
  while (true) {
    size_t comma = cluster.find(',', start);
    brokers.push_back(cluster.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return brokers;
}

std::string ListText(const std::vector<std::string>& brokers) {
  std::string text = "[";
  text += Join(brokers, " ");
  text += "]";
  return text;
}

core::Status CheckBrokers(const std::vector<std::string>& brokers) {
  // all_of is also true for a list with no entries, so that is refused too. One non-empty entry is
  // enough to pass.
  if (std::all_of(brokers.begin(), brokers.end(), [](const std::string& b) { return b.empty(); }))
    return core::Error("kafka: no broker address given");
  return core::Status::Ok();
}

void ClientEvents::event_cb(RdKafka::Event& event) {
  if (event.type() != RdKafka::Event::EVENT_ERROR) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (event.err() == RdKafka::ERR__ALL_BROKERS_DOWN) {
    // This event only sums up earlier failures, so a more specific reason already stored is kept.
    if (last_error_.empty()) last_error_ = event.str();
    // Set after the text, so a waiter that sees the flag finds a reason to report.
    all_brokers_down_.store(true);
    return;
  }
  last_error_ = event.str().empty() ? RdKafka::err2str(event.err()) : event.str();
}

std::string ClientEvents::LastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_error_;
}

core::Result<std::unique_ptr<RdKafka::Conf>> MakeClientConf(
    const KafkaConfig& config, const std::vector<std::string>& brokers, ClientEvents* events,
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::unique_ptr<RdKafka::Conf> conf(RdKafka::Conf::create(RdKafka::Conf::CONF_GLOBAL));
  std::string errstr;
  auto set = [&](const std::string& name, const std::string& value) -> core::Status {
    if (conf->set(name, value, errstr) != RdKafka::Conf::CONF_OK)
      return core::Error("kafka: invalid client setting " + name + ": " + errstr);
    return core::Status::Ok();
  };
  RETURN_IF_ERROR(set("bootstrap.servers", Join(brokers, ",")));
  for (const auto& [name, value] : ClientProperties(config)) RETURN_IF_ERROR(set(name, value));
  // These come last: setting a name again replaces its value, so extra wins over config.
  for (const auto& [name, value] : extra) RETURN_IF_ERROR(set(name, value));
  // The configuration keeps only the pointer, so events must outlive every handle made from it.
  if (events != nullptr && conf->set("event_cb", events, errstr) != RdKafka::Conf::CONF_OK)
    return core::Error("kafka: cannot register the event handler: " + errstr);
  return conf;
}

std::chrono::milliseconds ConnectLimit(const KafkaConfig& config) {
  return config.dial_timeout.value_or(kDefaultConnectLimit);
}

core::Status WaitForCluster(RdKafka::Handle& handle, const ClientEvents& events,
                            std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // With 600 ms left the step is 250 ms, with 100 ms left it is 100, and once the deadline has
    // passed it is 1, so the time-out given to librdkafka is never zero or negative.
    auto step = std::clamp(left, std::chrono::milliseconds(1), kMetadataStep);
    RdKafka::Metadata* metadata = nullptr;
    RdKafka::ErrorCode err = handle.metadata(false, nullptr, &metadata, static_cast<int>(step.count()));
    delete metadata;
    if (err == RdKafka::ERR_NO_ERROR) return core::Status::Ok();
    // Delivers waiting events to ClientEvents; nothing else in this loop does, so without it the
    // flag tested next would stay unset.
    handle.poll(0);
    if (events.AllBrokersDown())
      return core::Error("kafka: client has run out of available brokers to talk to: " + events.LastError());
    // Tested after the attempt, so even a limit of 0 gets one try.
    if (Clock::now() >= deadline) {
      std::string reason = events.LastError();
      if (reason.empty()) reason = RdKafka::err2str(err);
      return core::Error("kafka: no broker answered within " + std::to_string(limit.count()) +
                         " ms: " + reason);
    }
  }
}

// topic_name_ is declared before topic_, so the name is read before the pointer is moved from;
// swapping the two declarations would move the topic first and leave a null to read from.
PartitionConsumer::PartitionConsumer(RdKafka::Consumer* handle, std::unique_ptr<RdKafka::Topic> topic,
                                     int32_t partition)
    : handle_(handle), topic_name_(topic->name()), topic_(std::move(topic)), partition_(partition) {}

// Stops fetching while topic_ is still alive, as members are destroyed after this body.
PartitionConsumer::~PartitionConsumer() { handle_->stop(topic_.get(), partition_); }

std::unique_ptr<RdKafka::Message> PartitionConsumer::Poll() {
  return std::unique_ptr<RdKafka::Message>(handle_->consume(topic_.get(), partition_, 0));
}

void PartitionConsumer::ServeEvents() { handle_->poll(0); }

int64_t PartitionConsumer::CachedHighWatermark() {
  int64_t low = -1, high = -1;
  if (handle_->get_watermark_offsets(topic_name_, partition_, &low, &high) != RdKafka::ERR_NO_ERROR)
    return -1;
  return high;
}

core::Result<std::unique_ptr<KafkaClient>> KafkaClient::Connect(const std::vector<std::string>& brokers,
                                                                const KafkaConfig& config) {
  RETURN_IF_ERROR(CheckBrokers(brokers));
  auto events = std::make_unique<ClientEvents>();
  // Makes the end of the partition arrive as ERR__PARTITION_EOF from Poll; librdkafka leaves it
  // off by default.
  auto conf = MakeClientConf(config, brokers, events.get(), {{"enable.partition.eof", "true"}});
  if (!conf.ok()) return conf.status();
  std::string errstr;
  std::unique_ptr<RdKafka::Consumer> handle(RdKafka::Consumer::create(conf->get(), errstr));
  if (!handle) return core::Error("kafka: cannot create client: " + errstr);
  // Moving the unique_ptr leaves the ClientEvents object at its address, so the pointer registered
  // in conf stays valid. From here the client owns the handle, and a failed wait destroys both.
  std::unique_ptr<KafkaClient> client(new KafkaClient(std::move(events), std::move(handle)));
  RETURN_IF_ERROR(WaitForCluster(*client->handle_, *client->events_, ConnectLimit(config)));
  return client;
}

KafkaClient::~KafkaClient() = default;

core::Result<std::pair<int64_t, int64_t>> KafkaClient::Offsets(const std::string& topic, int32_t partition) {
  int64_t low = 0, high = 0;
  RdKafka::ErrorCode err =
      handle_->query_watermark_offsets(topic, partition, &low, &high, kOffsetQueryLimitMs);
  if (err != RdKafka::ERR_NO_ERROR)
    return core::Error("kafka: offsets of " + topic + "/" + std::to_string(partition) + ": " +
                       RdKafka::err2str(err));
  return std::make_pair(low, high);
}

core::Result<int> KafkaClient::PartitionCount(const std::string& topic) {
  // The metadata of every topic: asking for one would make a topic handle,
  // whose settings would then stick to later partition consumers of it.
  RdKafka::Metadata* raw = nullptr;
  RdKafka::ErrorCode err = handle_->metadata(true, nullptr, &raw, kOffsetQueryLimitMs);
  std::unique_ptr<RdKafka::Metadata> metadata(raw);
  if (err != RdKafka::ERR_NO_ERROR)
    return core::Error("kafka: metadata of " + topic + ": " + RdKafka::err2str(err));
  for (const RdKafka::TopicMetadata* entry : *metadata->topics()) {
    if (entry->topic() != topic) continue;
    // A topic can be listed and still carry its own error, which is reported instead of a
    // partition count.
    if (entry->err() != RdKafka::ERR_NO_ERROR)
      return core::Error("kafka: metadata of " + topic + ": " + RdKafka::err2str(entry->err()));
    return static_cast<int>(entry->partitions()->size());
  }
  return core::Error("kafka: the cluster does not know topic " + topic);
}

core::Result<std::unique_ptr<PartitionConsumer>> KafkaClient::OpenPartition(const std::string& topic,
                                                                            int32_t partition,
                                                                            int64_t offset) {
  auto range = Offsets(topic, partition);
  if (!range.ok()) return range.status();
  // Both ends are accepted: for a range of 5 to 9, offset 9 waits for the next message and 10 is
  // refused. Negative logical offsets such as OFFSET_BEGINNING fail here too, so a caller needs a
  // real number.
  if (offset < range->first || offset > range->second)
    return core::Error(
        "kafka: the requested offset is outside the range of offsets maintained by the server for the given "
        "topic/partition");
  std::string errstr;
  std::unique_ptr<RdKafka::Conf> topic_conf(RdKafka::Conf::create(RdKafka::Conf::CONF_TOPIC));
  // An offset that leaves the range while reading is a consumer error, not a jump.
  if (topic_conf->set("auto.offset.reset", "error", errstr) != RdKafka::Conf::CONF_OK)
    return core::Error("kafka: " + errstr);
  std::unique_ptr<RdKafka::Topic> handle_topic(
      RdKafka::Topic::create(handle_.get(), topic, topic_conf.get(), errstr));
  if (!handle_topic) return core::Error("kafka: cannot open topic " + topic + ": " + errstr);
  // On failure no PartitionConsumer exists, so stop is not called for a partition that never
  // started.
  RdKafka::ErrorCode err = handle_->start(handle_topic.get(), partition, offset);
  if (err != RdKafka::ERR_NO_ERROR) return core::Error("kafka: " + RdKafka::err2str(err));
  return std::make_unique<PartitionConsumer>(handle_.get(), std::move(handle_topic), partition);
}

core::Result<std::unique_ptr<KafkaClient>> getClient(const std::string& kafkacluster, int enabletls) {
  // Any value other than 1 means no TLS.
  KafkaConfig config = getkafkasaslconfig(enabletls == 1 ? 1 : 0);
  console::RequestInfo("getClient");
  config.consumer_return_errors = true;
  // An explicit false is sent to librdkafka as a property, unlike the unset value getMaster
  // leaves.
  config.tcp_keepalive = false;
  auto client = KafkaClient::Connect(SplitBrokers(kafkacluster), config);
  if (!client.ok())
    console::Error("getClient Cannot create client on " + kafkacluster + " - " + client.message());
  return client;
}

core::Result<std::unique_ptr<KafkaClient>> getMaster(const std::string& kafkacluster, int enabletls) {
  KafkaConfig config = getkafkasaslconfig(enabletls == 1 ? 1 : 0);
  console::Info("getMaster");
  auto consumer = KafkaClient::Connect(SplitBrokers(kafkacluster), config);
  if (!consumer.ok()) console::Error("getMaster Error getting Consumer");
  return consumer;
}

}  // namespace streamutils
