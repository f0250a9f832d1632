// Producing and consuming against a real Kafka-protocol broker: the
// kafka_mock_broker program, started once for the suite.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "core/globals.h"
#include "stream/kafka_client.h"
#include "stream/kafkaconsumer.h"
#include "stream/kafkaproducer.h"
#include "stream/lenient_object.h"
#include "stream/partition_readers.h"
#include "stream/random_ids.h"
#include "stream/stream_log.h"
#include "stream/stream_settings.h"
#include "stream_test_util.h"
#include "support/kafka_mock_broker.h"
#include "support/project_tools.h"
#include "support/temp_dir.h"

namespace {

using streamtest::CaptureOutput;
using streamtest::Contains;

// A loopback port that nothing listens on.
int ClosedPort() {
  // Binding to port 0 lets the kernel pick a free port. The socket never calls listen and is
  // closed before the number is returned, so a later connection to it is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  // After bind, addr still holds the requested port 0; only getsockname fills in the port that was
  // really assigned.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Output of a shell command, or nullopt when it fails.
std::optional<std::string> RunCommand(const std::string& command) {
  // Only standard output goes through the pipe, which is why the kcat calls below send their error
  // output to /dev/null themselves.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose gives the command's wait status, so a nonzero exit discards even output that was
  // already read. An empty string therefore means success without output, unlike nullopt.
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// The tests share one broker, and its topics keep their messages from test to test. The exact
// offsets expected below hold because no topic receives messages from more than one test; a new
// test that produces needs a topic of its own in the list passed to Start.
class KafkaRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // The number after a topic's colon is its partition count: "three:3" has partitions 0 to 2.
    // release() hands the broker to the static pointer, so TearDownTestSuite has to delete it.
    broker_ = testsupport::MockKafkaBroker::Start(KAFKA_MOCK_BROKER,
                                                  {"--missing", "no-such-topic", "newest:1", "keys:3",
                                                   "three:3", "first:1", "emptymsg:1", "log:1", "big:1"},
                                                  &error)
                  .release();
    start_error_ = error;
  }
  static void TearDownTestSuite() {
    delete broker_;
    broker_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so Cluster() never dereferences a
    // null broker_. The start error is kept in a static so that each test can show it.
    ASSERT_NE(broker_, nullptr) << start_error_;
    // Stream settings are shared by the whole process, so they are reset before the on-premises
    // values go in and again in TearDown. Otherwise the credentials of the secure test or the
    // topic of the log test would reach whichever test runs next.
    streamutils::ResetStreamSettings();
    // An on-premises cluster: plaintext, no SASL.
    streamutils::UpdateStreamSettings([](streamutils::StreamSettings& s) {
      s.SASLMECHANISM = "PLAIN";
      s.ONPREM = "1";
    });
  }
  void TearDown() override { streamutils::ResetStreamSettings(); }

  static std::string Cluster() { return broker_->bootstrap(); }

  // Builds the client config anew on each call, so it follows the stream settings in force at that
  // moment. The producer's console output is captured and dropped; the result leaves the lambda by
  // reference.
  static kafkaproducer::ProduceResult Produce(const std::string& topic, const std::string& message,
                                              const std::string& key) {
    kafkaproducer::ProduceResult result;
    CaptureOutput([&] {
      result = kafkaproducer::Startproducer(streamutils::SplitBrokers(Cluster()),
                                            streamutils::getkafkasaslconfig(0), topic, message, key);
    });
    return result;
  }

  struct Collection {
    kafkaconsumer::CollectionResult result;
    std::string out;
  };
  // With mpartition -1 the partitions 0 to numpartitions-1 are read; a value of 0 or more reads
  // just that partition. Offset -1 asks for the newest message. An empty cluster means the suite's
  // broker, and another address lets a test aim at a dead one. "kafkatest" and -999 come back in
  // the log lines as Comingfrom and Topicid.
  static Collection Consume(const std::string& topic, int64_t offset, int numpartitions, int mpartition,
                            const std::string& cluster = "") {
    Collection c;
    c.out = CaptureOutput([&] {
      c.result = kafkaconsumer::consumelinuxchannels(numpartitions, 0, 0, offset, 1,
                                                     cluster.empty() ? Cluster() : cluster, topic,
                                                     "consumer-1", mpartition, "", "kafkatest", -999);
    });
    return c;
  }

  static testsupport::MockKafkaBroker* broker_;
  static std::string start_error_;
};
testsupport::MockKafkaBroker* KafkaRoundTrip::broker_ = nullptr;
std::string KafkaRoundTrip::start_error_;

TEST_F(KafkaRoundTrip, ProduceReportsThePartitionOfTheKeyAndTheOffset) {
  // Offsets count separately in each partition, and operator[] starts a new one at 0. If the keys
  // hash to partitions 2, 0, 2, the expected offsets are 0, 0, 1.
  std::map<int, int> next_offset;
  for (int i = 0; i < 8; ++i) {
    std::string key = streamutils::GenerateRandomStringConsumer(30);
    auto result = Produce("keys", "{\"i\":" + std::to_string(i) + "}", key);
    ASSERT_TRUE(result.err.ok()) << result.err.message();
    // The 3 must equal the partition count given to the broker for "keys"; otherwise the hash
    // names a different partition than the producer chose.
    int partition = kafkaproducer::HashPartition(key, 3);
    EXPECT_EQ(result.partition, std::to_string(partition)) << key;
    EXPECT_EQ(result.offset, std::to_string(next_offset[partition]++)) << key;
  }
}

TEST_F(KafkaRoundTrip, ReadsTheNewestMessageOfAPartition) {
  // Ten messages fill offsets 0 to 9 of the only partition. The client reports the offset after
  // the last one, 10, while the collector reports the last message read, 9.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(Produce("newest", "{\"n\":" + std::to_string(i) + "}", "k").err.ok());
  {
    auto client = streamutils::KafkaClient::Connect({Cluster()}, streamutils::getkafkasaslconfig(0));
    ASSERT_TRUE(client.ok()) << client.message();
    EXPECT_EQ(kafkaconsumer::getlastoffsetchannel(**client, "newest", 0, 0).first, 10);
  }
  // An offset of -1 goes straight to the end, but 4 and 0 also finish with message 9 alone:
  // earlier messages on the way are not joined to the result. The text loses its last character
  // and gains a comma, so {"n":9} arrives as {"n":9, and bytes counts those 7 characters, comma
  // included.
  for (int64_t offset : {-1, 4, 0}) {
    Collection c = Consume("newest", offset, 1, 0);
    EXPECT_EQ(c.result.text, "{\"n\":9,") << offset;
    EXPECT_EQ(c.result.offsets, "\"LastOffset_partition_0\":9,") << offset;
    EXPECT_EQ(c.result.bytes, static_cast<int64_t>(c.result.text.size()));
    EXPECT_EQ(c.result.zero, 0);
  }
  // The reader logs the offset it settled on, not the one it was asked for: -1 shows up as 9, one
  // below the next free offset 10.
  Collection c = Consume("newest", -1, 1, 0);
  EXPECT_TRUE(Contains(c.out,
                       "INFO [Startconsumer Topic=newest offset= 9, Partition = 0, lastoffset=9,Topicid=-999,"
                       "Comingfrom=kafkatest,Filter=,consumerid=consumer-1, Formattype=1]"))
      << c.out;
  EXPECT_TRUE(Contains(c.out, "DEBUG [consumelinux Getting JSON for Topic=newest]\n{\"n\":9,\n"));
  EXPECT_TRUE(Contains(c.out, "DEBUG [consumelinux  Getting Offset for Topic=newest]\nOffset= 9\n"));

  // An explicit offset below -1 reads nothing.
  Collection none = Consume("newest", -5, 1, 0);
  EXPECT_EQ(none.result.text, "");
  EXPECT_EQ(none.result.offsets, "");
}

TEST_F(KafkaRoundTrip, JoinsPartitionsAndSkipsTheEmptyOne) {
  // Keys for partitions 0 and 2 only.
  std::map<int, std::string> key_of;
  // Tries key-0, key-1 and so on, keeping the first key that hashes to partition 0 and the first
  // for partition 2. Keys for partition 1 are passed over, which leaves that partition empty.
  for (int i = 0; key_of.size() < 2; ++i) {
    std::string key = "key-" + std::to_string(i);
    int p = kafkaproducer::HashPartition(key, 3);
    if (p != 1 && !key_of.count(p)) key_of[p] = key;
  }
  // Each of the two partitions gets offsets 0, 1 and 2, so its newest message carries round 2 at
  // offset 2.
  for (int round = 0; round < 3; ++round) {
    for (const auto& [p, key] : key_of) {
      auto r = Produce("three", "{\"p" + std::to_string(p) + "\":" + std::to_string(round) + "}", key);
      ASSERT_TRUE(r.err.ok()) << r.err.message();
      ASSERT_EQ(r.partition, std::to_string(p));
    }
  }
  Collection c = Consume("three", -1, 3, -1);
  const std::string from0 = "{\"p0\":2,", from2 = "{\"p2\":2,";
  // The order in which partitions are joined is not fixed, so both orders pass. Partition 1 adds
  // neither text nor an offset entry. Each part is 8 bytes long, which makes 16 in total.
  EXPECT_TRUE(c.result.text == from0 + from2 || c.result.text == from2 + from0) << c.result.text;
  const std::string off0 = "\"LastOffset_partition_0\":2,", off2 = "\"LastOffset_partition_2\":2,";
  EXPECT_TRUE(c.result.offsets == off0 + off2 || c.result.offsets == off2 + off0) << c.result.offsets;
  EXPECT_EQ(c.result.bytes, static_cast<int64_t>(from0.size() + from2.size()));

  // The joined text is not valid JSON, as each part lacks its closing brace. The lenient reader
  // merges the parts, and Marshal writes members in key order, so this comparison holds for either
  // partition order.
  auto object = streamutils::ReadLenientObject(c.result.text);
  ASSERT_TRUE(object.ok());
  EXPECT_EQ(core::json::Marshal(*object), "{\"p0\":2,\"p2\":2}");

  // One partition asked: only that one is read.
  Collection one = Consume("three", -1, 1, 2);
  EXPECT_EQ(one.result.text, from2);
  EXPECT_EQ(one.result.offsets, off2);
}

TEST_F(KafkaRoundTrip, EndMarkerAndEmptyMessage) {
  for (const char* text : {"first---", "{\"b\":1}", "{\"c\":1}"})
    ASSERT_TRUE(Produce("first", text, "k").err.ok());
  // A message ending in "---" stops the read, so the two later messages are ignored and the last
  // offset stays 0. The marker is removed before the usual cut: "first---" becomes "first", then
  // "firs" plus the comma.
  Collection marked = Consume("first", 0, 1, 0);
  EXPECT_EQ(marked.result.text, "firs,");
  EXPECT_EQ(marked.result.offsets, "\"LastOffset_partition_0\":0,");

  for (const char* text : {"{\"a\":1}", "", "{\"b\":2}"})
    ASSERT_TRUE(Produce("emptymsg", text, "k").err.ok());
  // Reading stops at the empty message at offset 1. The text kept is the one from offset 0, yet
  // the reported last offset is 1, and the message at offset 2 is never reached.
  Collection empty = Consume("emptymsg", 0, 1, 0);
  EXPECT_EQ(empty.result.text, "{\"a\":1,");
  EXPECT_EQ(empty.result.offsets, "\"LastOffset_partition_0\":1,");
  EXPECT_TRUE(Contains(empty.out, "WARN [Startconsumer No data found in topic: emptymsg."));
}

TEST_F(KafkaRoundTrip, MissingTopicOrPartitionGivesNothing) {
  struct Case {
    const char* topic;
    int mpartition;
  };
  // "keys" has partitions 0 to 2, so 7 covers a known topic with an unknown partition. Both cases
  // must end in the same empty result and the same log lines.
  for (const Case& m : {Case{"no-such-topic", 0}, Case{"keys", 7}}) {
    Collection c = Consume(m.topic, -1, 1, m.mpartition);
    EXPECT_EQ(c.result.text, "") << m.topic;
    EXPECT_EQ(c.result.offsets, "");
    // The newest offset is unknown (-1), so the reader starts at 0 and fails there.
    EXPECT_TRUE(
        Contains(c.out, "INFO [getlastoffsetchannel lastoffset for " + std::string(m.topic) + " is -1 "))
        << c.out;
    EXPECT_TRUE(Contains(c.out, "ERROR [consume Offset=0 not found - Reading partition=" +
                                    std::to_string(m.mpartition) + " for topic=" + m.topic + "]"))
        << c.out;
    EXPECT_TRUE(Contains(
        c.out,
        "WARN [Startconsumer consuming topic.   Either topic does not exist or your offset does not exist]"));
  }

  auto client = streamutils::KafkaClient::Connect({Cluster()}, streamutils::getkafkasaslconfig(0));
  ASSERT_TRUE(client.ok());
  EXPECT_FALSE((*client)->Offsets("no-such-topic", 0).ok());
  EXPECT_FALSE((*client)->Offsets("keys", 7).ok());  // no such partition
  // The partition exists but holds ten messages at most, so offset 1000 lies past its end and
  // opening fails.
  EXPECT_FALSE((*client)->OpenPartition("newest", 0, 1000).ok());
}

// Readers are bounded by the topic's partitions from the broker's metadata
// and by a fixed maximum; a topic the broker does not know is left to the
// readers, which find nothing.
TEST_F(KafkaRoundTrip, PartitionReadersAreBounded) {
  auto client = streamutils::KafkaClient::Connect({Cluster()}, streamutils::getkafkasaslconfig(0));
  ASSERT_TRUE(client.ok());
  EXPECT_EQ((*client)->PartitionCount("three").value_or(-1), 3);
  EXPECT_FALSE((*client)->PartitionCount("no-such-topic").ok());

  struct Case {
    std::string topic;
    // 64 bits wide so that 4294967296, which is 2^32, survives. Narrowed to 32 bits it would
    // become 0 and slip under both limits.
    int64_t numpartition;
    std::string error;  // empty: allowed
  };
  // The fixed maximum applies whether or not the topic is known, and it comes first: 4294967296
  // readers for "three" are refused for exceeding 256, not for exceeding 3. An unknown topic has
  // no partition count to compare with, so 5 readers pass.
  const Case cases[] = {
      {"three", 3, ""},
      {"three", 4, "numpartition=4 is more than the partition count 3 of topic:three"},
      {"no-such-topic", 5, ""},
      {"no-such-topic", 257, "numpartition=257 is more than the 256 partitions TARN reads at once"},
      {"three", 4294967296, "numpartition=4294967296 is more than the 256 partitions TARN reads at once"},
  };
  for (const Case& c : cases) {
    const core::Status checked = streamutils::CheckPartitionReaders(Cluster(), 0, c.topic, c.numpartition);
    EXPECT_EQ(checked.message(), c.error) << c.topic << " " << c.numpartition;
  }

  // The collector refuses too many readers itself, before reading anything.
  Collection refused = Consume("three", -1, 257, -1);
  EXPECT_EQ(refused.result.error.message(),
            "numpartition=257 is more than the 256 partitions TARN reads at once");
  EXPECT_EQ(refused.result.text, "");
  EXPECT_FALSE(Contains(refused.out, "getconsumelinuxchanneldata")) << refused.out;
}

TEST_F(KafkaRoundTrip, UnreachableBrokerFailsClearly) {
  const std::string cluster = "127.0.0.1:" + std::to_string(ClosedPort());
  kafkaproducer::ProduceResult sent;
  std::string out = CaptureOutput([&] {
    sent = kafkaproducer::Startproducer({cluster}, streamutils::getkafkasaslconfig(0), "keys", "{}", "k");
  });
  // A failed send still fills in partition and offset, both as the text "-1", so callers have to
  // look at err to tell failure from a result.
  EXPECT_FALSE(sent.err.ok());
  EXPECT_EQ(sent.partition, "-1");
  EXPECT_EQ(sent.offset, "-1");
  EXPECT_TRUE(Contains(out, "INFO [Startproducer Kafka host/port=]\n[" + cluster + "]\n")) << out;
  EXPECT_TRUE(Contains(out, "ERROR [InitKafkaEventClient kafka: client has run out of available brokers"))
      << out;
  EXPECT_TRUE(Contains(out, "WARN [Startproducer Writing message - keys:kafka: client has run out")) << out;

  Collection c = Consume("newest", -1, 2, -1, cluster);
  EXPECT_EQ(c.result.text, "");
  EXPECT_TRUE(Contains(c.out, "ERROR [getconsumelinuxchanneldata Cannot create client on " + cluster))
      << c.out;

  out = CaptureOutput([&] {
    EXPECT_FALSE(streamutils::getClient(cluster, 0).ok());
    EXPECT_FALSE(streamutils::getMaster(cluster + ",", 0).ok());
  });
  EXPECT_TRUE(Contains(out, "ERROR [getClient Cannot create client on " + cluster + " - kafka:")) << out;
  EXPECT_TRUE(Contains(out, "INFO [getMaster]")) << out;
  EXPECT_TRUE(Contains(out, "ERROR [getMaster Error getting Consumer]")) << out;

  // Under the on-premises settings from SetUp, passing 1 still connects to this plaintext broker.
  // The next test shows the flag taking effect once ONPREM is "0".
  out = CaptureOutput([&] { EXPECT_TRUE(streamutils::getClient(Cluster(), 1).ok()); });
}

// The mock broker speaks neither SASL nor TLS, so secure settings must fail
// there, and fail quickly with the reason: proof that they reach the client.
TEST_F(KafkaRoundTrip, SecureSettingsReachTheClient) {
  testsupport::TempDir dir;
  const std::string d = dir.path().string();
  ASSERT_TRUE(testsupport::ProjectToolInstalled("openssl"));
  // One self-signed certificate serves as client certificate and as server certificate, so a
  // single openssl call is enough. The files live in the TempDir, which has to outlast the produce
  // calls below.
  ASSERT_EQ(std::system(("cd '" + d +
                         "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                         "-subj /CN=127.0.0.1 -keyout key.pem -out cert.pem >/dev/null 2>&1")
                            .c_str()),
            0)
      << "openssl could not make the test certificate";
  struct Case {
    int enabletls;
    const char* reason;
  };
  // The two flag values must fail for different reasons. With 0 the connection is plain and the
  // SASL login is what fails; with 1 the TLS handshake comes first, so the reason names SSL.
  for (const Case& c : {Case{0, "SASL"}, Case{1, "SSL"}}) {
    streamutils::UpdateStreamSettings([&](streamutils::StreamSettings& s) {
      s.SASLMECHANISM = "SCRAM256";
      s.ONPREM = "0";
      s.CLOUD_USERNAME = "user";
      s.CLOUD_PASSWORD = "pw-secret";
      s.SSL_CLIENT_CERT_FILE = d + "/cert.pem";
      s.SSL_CLIENT_KEY_FILE = d + "/key.pem";
      s.SSL_SERVER_CERT_FILE = d + "/cert.pem";
    });
    kafkaproducer::ProduceResult sent;
    std::string out = CaptureOutput([&] {
      sent = kafkaproducer::Startproducer(streamutils::SplitBrokers(Cluster()),
                                          streamutils::getkafkasaslconfig(c.enabletls), "keys", "{}", "k");
    });
    EXPECT_FALSE(sent.err.ok()) << c.enabletls;
    EXPECT_EQ(sent.partition, "-1");
    EXPECT_TRUE(Contains(sent.err.message(), c.reason)) << sent.err.message();
    // The captured log must not show the password, even when the login it belongs to fails.
    EXPECT_FALSE(Contains(out, "pw-secret"));
  }
}

TEST_F(KafkaRoundTrip, ProducerTakesMessagesUpToTwoMillionBytes) {
  streamutils::KafkaConfig config = streamutils::getkafkasaslconfig(0);
  std::string out = CaptureOutput([&] {
    // The producer writes its own limits into the caller's config, which is why config is a named
    // variable here and is inspected after the call.
    auto producer = kafkaproducer::InitKafkaEventClient({Cluster()}, config);
    // An ASSERT inside the lambda leaves only the lambda, but that is enough to protect the uses
    // of producer below it.
    ASSERT_TRUE(producer.ok()) << producer.message();
    EXPECT_TRUE(config.producer_return_successes);
    ASSERT_TRUE(config.producer_max_message_bytes.has_value());
    EXPECT_EQ(*config.producer_max_message_bytes, 2000000);
    // Above the client's usual limit of one million bytes.
    auto landed = (*producer)->Send("big", std::string(1500000, 'x'), "k");
    EXPECT_TRUE(landed.ok()) << landed.message();
  });
}

TEST_F(KafkaRoundTrip, StreamLogRecordReachesItsTopic) {
  auto& process = core::globals::Settings();
  process.tarnhost = "edge-1";
  process.tarnport = 8123;
  streamutils::UpdateStreamSettings([](streamutils::StreamSettings& s) {
    s.LOGSTREAMTOPIC = "log";
    s.KAFKA_CONNECT_BOOTSTRAP_SERVERS = Cluster();
  });
  // The topic and broker are set before the main producer config is built, and the config is built
  // before the log call that sends through it.
  CaptureOutput([] { streamutils::BuildMainProducerConfig(0); });
  std::string out = CaptureOutput(
      [] { streamutils::PrintAndSendToStreamLog("ERROR", "moraytraining Cannot parse JSON <x> & y"); });
  // The first printed line is the log line itself; the success notice follows it. Rebuilding the
  // record from that captured line gives the exact text to expect, whatever stands before "]
  // ERROR".
  std::string line = out.substr(0, out.find('\n'));
  EXPECT_TRUE(Contains(line, "] ERROR [moraytraining Cannot parse JSON <x> & y]")) << out;
  EXPECT_TRUE(Contains(out, "INFO [Writemoraycloudlogstarn Success writing log to Topic=log]")) << out;
  const std::string record = streamutils::StreamLogRecord(line, streamutils::CurrentStreamLogContext());
  EXPECT_TRUE(Contains(record, "\"HOST\":\"edge-1\",\"PORT\":8123,\"KAFKA_CONNECT_BOOTSTRAP_SERVERS\":\"" +
                                   Cluster() + "\"}"));

  // Read back with the project's own consumer ...
  Collection c = Consume("log", -1, 1, 0);
  EXPECT_EQ(c.result.text, record.substr(0, record.size() - 1) + ",");

  // ... and with kcat, an independent client.
  ASSERT_TRUE(testsupport::ProjectToolInstalled("kcat"));
  // Offset -1 starts one message before the end, -e exits once the end is reached and -q drops
  // status messages, so the output is the newest record and its line end.
  auto read = RunCommand("kcat -b '" + Cluster() + "' -C -t log -p 0 -o -1 -e -q 2>/dev/null");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, record + "\n");
  auto key = RunCommand("kcat -b '" + Cluster() + "' -C -t log -p 0 -o -1 -e -q -f '%k' 2>/dev/null");
  ASSERT_TRUE(key.has_value());
  // The 34 characters are "ZEV-" and 30 more. The -f format prints the key alone, with no line end
  // to count.
  EXPECT_EQ(key->size(), 34u);
  EXPECT_EQ(key->substr(0, 4), "ZEV-");
}

}  // namespace
