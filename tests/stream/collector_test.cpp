#include "stream/collector.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "stream/interrupt.h"
#include "stream/partition_feed.h"
#include "stream_test_util.h"

namespace {

using kafkaconsumer::Polled;
using streamtest::CaptureOutput;
using streamtest::Contains;

// Plays a script of polls, then reports nothing waiting for ever. Polls
// without a newest offset of their own report the last one seen.
class ScriptedSource : public kafkaconsumer::PartitionSource {
 public:
  explicit ScriptedSource(std::deque<Polled> script, std::atomic<int>* polls = nullptr)
      : script_(std::move(script)), polls_(polls) {}
  Polled Poll() override {
    if (polls_) ++*polls_;
    std::lock_guard<std::mutex> lock(mutex_);
    Polled next;
    if (!script_.empty()) {
      next = std::move(script_.front());
      script_.pop_front();
    }
    if (next.high_watermark < 0) next.high_watermark = high_watermark_;
    high_watermark_ = next.high_watermark;
    return next;
  }

 private:
  std::mutex mutex_;
  std::deque<Polled> script_;
  std::atomic<int>* polls_;
  int64_t high_watermark_ = -1;
};

// A message of a partition whose newest offset is high_watermark (the offset
// the next message will get).
Polled Message(int64_t offset, std::string text, int64_t high_watermark) {
  Polled p;
  p.kind = Polled::Kind::Message;
  p.offset = offset;
  p.text = std::move(text);
  p.high_watermark = high_watermark;
  return p;
}
Polled EndOfPartition() {
  Polled p;
  p.kind = Polled::Kind::EndOfPartition;
  return p;
}
Polled ConsumerError(std::string error) {
  Polled p;
  p.kind = Polled::Kind::Error;
  p.error = std::move(error);
  return p;
}
// Messages from..to of a partition that holds nothing after to.
std::deque<Polled> Messages(int64_t from, int64_t to, int64_t high_watermark = -1) {
  if (high_watermark < 0) high_watermark = to + 1;
  std::deque<Polled> script;
  for (int64_t i = from; i <= to; ++i)
    script.push_back(Message(i, "{\"n\":" + std::to_string(i) + "}", high_watermark));
  return script;
}

kafkaconsumer::ReaderLimits FastLimits() {
  kafkaconsumer::ReaderLimits limits;
  limits.idle_round = std::chrono::milliseconds(10);
  limits.max_idle_rounds_after_data = 5;
  return limits;
}

struct Outcome {
  kafkaconsumer::Collected collected;
  std::string out;
};
Outcome Collect(std::deque<Polled> script, int64_t start, int64_t end) {
  Outcome outcome;
  outcome.out = CaptureOutput([&] {
    kafkaconsumer::PartitionFeed feed(std::make_unique<ScriptedSource>(std::move(script)), start, end,
                                      FastLimits());
    outcome.collected = kafkaconsumer::CollectNewest(feed, "t", 0, start);
  });
  return outcome;
}

TEST(Collector, KeepsTheNewestMessage) {
  struct Case {
    const char* name;
    std::deque<Polled> script;
    int64_t start, end;
    std::string text;
    int64_t lastoffset;
  };
  std::deque<Polled> partial = Messages(0, 4, 10);
  partial.push_back(Polled{});  // nothing waiting while the next fetch runs
  for (auto& p : Messages(5, 9, 10)) partial.push_back(p);
  std::deque<Polled> with_end = Messages(0, 1);
  with_end.push_back(EndOfPartition());
  std::deque<Polled> marked{Message(0, "first---", 3), Message(1, "{b}", 3), Message(2, "{c}", 3)};
  std::deque<Polled> repeat_marked{Message(0, "x>>>", 2), Message(1, "{b}", 2)};
  const Case cases[] = {
      // Offsets 0..9, newest asked: the consumer starts at 9, the final message.
      {"newest only", Messages(9, 9), 9, 9, "{\"n\":9,", 9},
      {"from offset 4", Messages(4, 9), 4, 9, "{\"n\":9,", 9},
      {"from offset 0 to the newest offset", Messages(0, 9), 0, 10, "{\"n\":9,", 9},
      {"messages before the start are skipped", Messages(2, 9), 5, 9, "{\"n\":9,", 9},
      // One message and end 0: forwarded, then ended by a repeat that is dropped.
      {"single message, end offset 0", Messages(0, 0), 0, 0, "{\"n\":0,", 0},
      // More produced after the newest offset was asked: read on to the newest.
      {"newer messages after the newest", Messages(4, 11, 12), 4, 9, "{\"n\":11,", 11},
      {"end of partition before the end offset", with_end, 0, 10, "{\"n\":1,", 1},
      // The newest offset stays below the end and nothing more comes.
      {"silent after data", Messages(0, 2), 0, 10, "{\"n\":2,", 2},
      // The first fetch brought part of the messages only.
      {"partial fetch", partial, 0, 10, "{\"n\":9,", 9},
      {"text ending in --- ends at once", marked, 0, 3, "firs,", 0},
      {"first text ending in >>> ends at once", repeat_marked, 0, 5, ",", 0},
      {"short texts carry no marker", {Message(0, "ab", 1)}, 0, 0, "a,", 0},
      {"nothing in the partition", {}, 0, 0, "", 0},
      {"nothing from the start offset on", Messages(0, 3), 7, 0, "", 7},
  };
  for (const auto& c : cases) {
    Outcome o = Collect(c.script, c.start, c.end);
    EXPECT_EQ(o.collected.text, c.text) << c.name;
    EXPECT_EQ(o.collected.lastoffset, c.lastoffset) << c.name;
    EXPECT_TRUE(o.collected.err.ok()) << c.name;
  }
}

TEST(Collector, EmptyMessageEndsWithWarning) {
  Outcome o = Collect({Message(0, "{a}", 3), Message(1, "", 3), Message(2, "{b}", 3)}, 0, 3);
  EXPECT_EQ(o.collected.text, "{a,");
  EXPECT_EQ(o.collected.lastoffset, 1);
  EXPECT_TRUE(Contains(o.out,
                       "WARN [Startconsumer No data found in topic: t.  Your data may be too old, or you are "
                       "consuming too much data, or you have no data in the topic - produce more data asap]"))
      << o.out;
}

TEST(Collector, ConsumerErrorEndsAndIsReturned) {
  Outcome o = Collect({Message(0, "{a}", 5), ConsumerError("Broker: Offset out of range")}, 0, 10);
  EXPECT_EQ(o.collected.text, "{a,");
  EXPECT_EQ(o.collected.err.message(), "Broker: Offset out of range");
  EXPECT_TRUE(
      Contains(o.out, "ERROR [Startconsumer kafka: error while consuming t/0: Broker: Offset out of range]"))
      << o.out;
}

// A partition that never reaches its end can only be ended by the interrupt.
TEST(Collector, InterruptEndsTheCollection) {
  std::atomic<int> polls{0};
  kafkaconsumer::ReaderLimits limits = FastLimits();
  limits.max_idle_rounds_after_data = 1 << 30;
  kafkaconsumer::PartitionFeed feed(std::make_unique<ScriptedSource>(Messages(0, 0), &polls), 0, 100, limits);
  auto collected =
      std::async(std::launch::async, [&] { return kafkaconsumer::CollectNewest(feed, "t", 0, 0); });
  while (collected.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (polls.load() > 3) streamutils::NotifyInterrupt();
  }
  auto result = collected.get();
  EXPECT_TRUE(result.err.ok());
  EXPECT_TRUE(result.text.empty() || result.text == "{\"n\":0,") << result.text;
}

// While subscribed, SIGINT is counted instead of ending the process; the
// previous handling comes back afterwards.
TEST(Interrupt, SignalIsTakenOverWhileSubscribed) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    streamutils::InterruptSubscription outer;
    {
      streamutils::InterruptSubscription inner;
      EXPECT_FALSE(inner.Interrupted());
      raise(SIGINT);
      EXPECT_TRUE(inner.Interrupted());
      EXPECT_TRUE(outer.Interrupted());
    }
    streamutils::InterruptSubscription later;
    EXPECT_FALSE(later.Interrupted());
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
