// Producing and collecting against an in-process mock Kafka cluster on
// loopback: Startproducer round trips (one producer connection per message,
// as the service does) and the collection of 3 partitions of 1 000 messages.
//
// What the collection figure is: a partition reader polls without waiting and
// sleeps one idle round (1 s, ReaderLimits) whenever nothing has arrived yet,
// which is what its first poll finds before the consumer's first fetch lands.
// Each collection therefore holds one idle round of waiting; the figure is
// that second plus the work, as a request to the service sees it, not the
// cost of reading the messages. The counter idle_round_s states the round;
// the row's time minus it approximates the work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "stream/kafka_client.h"
#include "stream/kafkaconsumer.h"
#include "stream/kafkaproducer.h"
#include "stream/partition_feed.h"
#include "stream/stream_settings.h"

namespace {

constexpr int kPartitions = 3;
constexpr int kMessagesPerPartition = 1000;

// One mock cluster for the whole program, with the topics the benchmarks use.
class MockCluster {
 public:
  MockCluster() {
    char errstr[256];
    rd_kafka_conf_t* conf = rd_kafka_conf_new();
    rd_kafka_conf_set(conf, "log_level", "3", errstr, sizeof errstr);
    rk_ = rd_kafka_new(RD_KAFKA_PRODUCER, conf, errstr, sizeof errstr);
    cluster_ = rd_kafka_mock_cluster_new(rk_, 1);
    rd_kafka_mock_topic_create(cluster_, "bench-produce", kPartitions, 1);
    rd_kafka_mock_topic_create(cluster_, "bench-collect", kPartitions, 1);
    bootstrap_ = rd_kafka_mock_cluster_bootstraps(cluster_);
  }
  ~MockCluster() {
    rd_kafka_mock_cluster_destroy(cluster_);
    rd_kafka_destroy(rk_);
  }
  const std::string& bootstrap() const { return bootstrap_; }

 private:
  rd_kafka_t* rk_ = nullptr;
  rd_kafka_mock_cluster_t* cluster_ = nullptr;
  std::string bootstrap_;
};

MockCluster& Cluster() {
  static MockCluster cluster;
  return cluster;
}

// The stream code prints console lines for every call; keep them out of the
// benchmark's report while it runs.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

void OnPremisesSettings() {
  streamutils::UpdateStreamSettings([](streamutils::StreamSettings& s) {
    s.SASLMECHANISM = "PLAIN";
    s.ONPREM = "1";
  });
}

void BM_StartproducerRoundTrip(benchmark::State& state) {
  OnPremisesSettings();
  QuietStdout quiet;
  const auto brokers = streamutils::SplitBrokers(Cluster().bootstrap());
  const streamutils::KafkaConfig config = streamutils::getkafkasaslconfig(0);
  const std::string message(static_cast<size_t>(state.range(0)), 'm');
  int i = 0;
  for (auto _ : state) {
    auto result =
        kafkaproducer::Startproducer(brokers, config, "bench-produce", message, "key-" + std::to_string(i++));
    if (!result.err.ok()) {
      state.SkipWithError(result.err.message().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StartproducerRoundTrip)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fills the collection topic once: kMessagesPerPartition messages in each partition.
bool FillCollectionTopic() {
  static const bool filled = [] {
    const auto brokers = streamutils::SplitBrokers(Cluster().bootstrap());
    streamutils::KafkaConfig config = streamutils::getkafkasaslconfig(0);
    auto producer = kafkaproducer::InitKafkaEventClient(brokers, config);
    if (!producer.ok()) return false;
    int per_partition[kPartitions] = {0, 0, 0};
    for (int i = 0;
         per_partition[0] + per_partition[1] + per_partition[2] < kPartitions * kMessagesPerPartition; ++i) {
      std::string key = "k" + std::to_string(i);
      int p = kafkaproducer::HashPartition(key, kPartitions);
      if (per_partition[p] == kMessagesPerPartition) continue;
      std::string row = "{\"p\":" + std::to_string(p) + ",\"row\":" + std::to_string(per_partition[p]) + "}";
      if (!(*producer)->Send("bench-collect", row, key).ok()) return false;
      ++per_partition[p];
    }
    return true;
  }();
  return filled;
}

// offset -1: the newest message of each partition (what the endpoints ask);
// offset 0: every message of each partition, keeping the newest.
void BM_CollectThreePartitions(benchmark::State& state) {
  OnPremisesSettings();
  QuietStdout quiet;
  if (!FillCollectionTopic()) {
    state.SkipWithError("cannot fill the topic");
    return;
  }
  for (auto _ : state) {
    auto result =
        kafkaconsumer::consumelinuxchannels(kPartitions, 0, 0, state.range(0), 1, Cluster().bootstrap(),
                                            "bench-collect", "bench", -1, "", "bench", -999);
    if (result.bytes == 0) {
      state.SkipWithError("nothing collected");
      break;
    }
  }
  state.counters["idle_round_s"] =
      std::chrono::duration<double>(kafkaconsumer::ReaderLimits{}.idle_round).count();
}
BENCHMARK(BM_CollectThreePartitions)->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
