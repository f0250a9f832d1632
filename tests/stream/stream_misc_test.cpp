/*
 * Checks the small helpers around the Kafka client: random ids and bytes, the key hash that picks
 * a partition, splitting and printing of broker lists, and the JSON record that a log line
 * becomes. The tests share no fixture and pass their inputs directly to the calls, so none of them
 * depends on another having run first.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/json.h"
#include "stream/kafka_client.h"
#include "stream/kafkaproducer.h"
#include "stream/random_ids.h"
#include "stream/stream_log.h"
#include "stream_test_util.h"

namespace {

using streamtest::CaptureOutput;
using streamtest::Contains;

TEST(RandomIds, ShapeAndAlphabet) {
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-";
  std::set<std::string> seen;
  for (int n : {0, 1, 30, 200}) {
    std::string id = streamutils::GenerateRandomStringConsumer(n);
    ASSERT_EQ(id.size(), static_cast<size_t>(n) + 4) << n;
    EXPECT_EQ(id.substr(0, 4), "ZEV-");
    EXPECT_EQ(id.find_first_not_of(alphabet, 4), std::string::npos) << id;
    seen.insert(id);
  }
  // A negative length counts as zero: just the four-character prefix comes back.
  EXPECT_EQ(streamutils::GenerateRandomStringConsumer(-3), "ZEV-");
  // Fresh ids differ (the chance of two equal 30-character ids is nil).
  EXPECT_NE(streamutils::GenerateRandomStringConsumer(30), streamutils::GenerateRandomStringConsumer(30));
  auto bytes = streamutils::GenerateRandomBytes(16);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes->size(), 16u);
}

// Partitions from the FNV-1a hash: the published 32-bit test vectors, read as
// signed numbers, modulo the partition count, made non-negative.
TEST(HashPartition, FollowsFnv1a) {
  struct Case {
    const char* key;
    uint32_t fnv1a;
  };
  constexpr Case cases[] = {{"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}};
  for (const auto& c : cases) {
    for (int32_t n : {1, 3, 7, 12}) {
      // The sign matters. For the empty key and 12 partitions, 0x811c9dc5 read as signed is
      // -2128831035, which leaves -3 and so gives partition 3; read as unsigned it would give 1.
      int32_t expected = static_cast<int32_t>(c.fnv1a) % n;
      if (expected < 0) expected = -expected;
      EXPECT_EQ(kafkaproducer::HashPartition(c.key, n), expected) << c.key << " " << n;
    }
  }
}

TEST(BrokerList, SplitsAtEveryCommaWithoutTrimming) {
  EXPECT_EQ(streamutils::SplitBrokers("a:1,b:2"), (std::vector<std::string>{"a:1", "b:2"}));
  // The blank after a comma stays in its entry, and a trailing comma adds an empty one.
  EXPECT_EQ(streamutils::SplitBrokers("a:1, b:2,"), (std::vector<std::string>{"a:1", " b:2", ""}));
  EXPECT_EQ(streamutils::SplitBrokers(""), (std::vector<std::string>{""}));
  EXPECT_EQ(streamutils::ListText({"a:1", "b:2"}), "[a:1 b:2]");
  EXPECT_FALSE(streamutils::CheckBrokers({""}).ok());
  EXPECT_FALSE(streamutils::CheckBrokers({}).ok());
  // One non-empty entry is enough to pass, even behind an empty one.
  EXPECT_TRUE(streamutils::CheckBrokers({"", "a:1"}).ok());
}

TEST(StreamLog, RecordHasFiveKeysInOrder) {
  streamutils::StreamLogContext context;
  context.KAFKA_CONNECT_BOOTSTRAP_SERVERS = "k1:9092,k2:9092";
  context.TARNHOST = "edge-1";
  context.TARNPORT = 8001;
  const std::string line = "[Thu, 05 May 2022 14:03:07.1234 EDT] ERROR [x <y> & \"z\"]";
  // The record is compared as exact text, so key order, the escapes and the unquoted PORT are all
  // fixed here.
  EXPECT_EQ(
      streamutils::StreamLogRecord(line, context),
      "{\"MESSAGE\":\"[Thu, 05 May 2022 14:03:07.1234 EDT] ERROR [x \\u003cy\\u003e \\u0026 \\\"z\\\"]\","
      "\"SERVICE\":\"TARN\",\"HOST\":\"edge-1\",\"PORT\":8001,"
      "\"KAFKA_CONNECT_BOOTSTRAP_SERVERS\":\"k1:9092,k2:9092\"}");
}

TEST(StreamLog, NothingIsSentWithoutALogTopic) {
  streamutils::StreamLogContext context;
  context.KAFKA_CONNECT_BOOTSTRAP_SERVERS = "127.0.0.1:1";
  // The context names a broker but sets no log topic; the check is that standard output stays
  // silent.
  std::string out = CaptureOutput([&] { streamutils::SendToStreamLog(context, "line"); });
  EXPECT_EQ(out, "");
}

}  // namespace
