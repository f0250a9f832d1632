// The partition reader of a stream collection: it polls one partition
// consumer and hands messages and errors to the collector through a message
// queue and an error queue with room for one entry each, ending with an
// in-band marker on the final message ("---") or on a repeat of the last one
// (">>>"), or with the quit signal alone when nothing came.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stream/interrupt.h"
#include "stream/kafka_client.h"

namespace kafkaconsumer {

// A done-signal: closed once, asked without blocking.
class DoneSignal {
 public:
  void Close() { closed_.store(true); }
  bool IsClosed() const { return closed_.load(); }

 private:
  std::atomic<bool> closed_{false};
};
inline bool IsClosed(const DoneSignal& signal) { return signal.IsClosed(); }

inline constexpr char kFinalMarker[] = "---";
inline constexpr char kRepeatMarker[] = ">>>";

struct FeedMessage {
  std::string text;
  int64_t offset = 0;
};

// What one non-blocking poll of a partition gives.
struct Polled {
  enum class Kind { Nothing, EndOfPartition, Message, Error };
  Kind kind = Kind::Nothing;
  std::string text;    // Kind::Message
  int64_t offset = 0;  // Kind::Message
  std::string error;   // Kind::Error
  // The partition's newest offset (the offset of the next message) as far as
  // the consumer knows; negative while unknown.
  int64_t high_watermark = -1;
};

// Where the reader polls from: a partition consumer, or a script in tests.
class PartitionSource {
 public:
  virtual ~PartitionSource() = default;
  virtual Polled Poll() = 0;
};

// The source of an opened Kafka partition consumer.
std::unique_ptr<PartitionSource> KafkaPartitionSource(
    std::unique_ptr<streamutils::PartitionConsumer> consumer);

struct ReaderLimits {
  // Sleep when nothing is waiting; two such rounds without data end the reading.
  std::chrono::milliseconds idle_round{1000};
  // After data has come, a partition that stays silent this many rounds
  // without reaching its end (a broker that stopped answering) ends the
  // reading with what was forwarded, so that a request never waits forever.
  int max_idle_rounds_after_data = 30;
};

class PartitionFeed {
 public:
  enum class Kind { Interrupted, Error, Message, Quit };
  struct Event {
    Kind kind;
    FeedMessage message;  // Kind::Message
    std::string error;    // Kind::Error
  };

  // Starts the reader task on source: messages from offset start on are
  // forwarded. When end > 0 and the newest offset has reached end - 1, the
  // newest message of the partition is the final one.
  PartitionFeed(std::unique_ptr<PartitionSource> source, int64_t start, int64_t end,
                ReaderLimits limits = {});
  // Stops the reader task and closes the source.
  ~PartitionFeed();
  PartitionFeed(const PartitionFeed&) = delete;
  PartitionFeed& operator=(const PartitionFeed&) = delete;

  // Waits for the next event: an interrupt, then waiting messages, then
  // waiting errors (the reader read a waiting message before any error it
  // reports), and only then the quit signal.
  Event Next(const streamutils::InterruptSubscription& interrupt);

 private:
  void ReadPartition(int64_t start, int64_t end);
  bool Forward(FeedMessage message);  // false once the collector has gone
  void ForwardError(std::string error);
  void SendQuit(bool close_queues);
  bool SleepOneRound();  // false once the collector has gone

  std::unique_ptr<PartitionSource> source_;
  const ReaderLimits limits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FeedMessage> messages_;
  std::deque<std::string> errors_;
  bool queues_closed_ = false;
  DoneSignal quit_;
  bool abandoned_ = false;
  std::thread reader_;
};

// Opens the partition of the first usable topic (names containing
// "__consumer_offsets" are skipped) at start, trying start + 1, start + 2 ...
// while the step is at most end and at most 5001, and starts its reader.
// Returns null when no offset could be opened (after the ERROR line
// "consume Offset=<offset> not found - Reading partition=<p> for topic=<topic>").
// With debug "1" prints "consume Topics=" and the topic list.
std::unique_ptr<PartitionFeed> consume(const std::vector<std::string>& topics,
                                       streamutils::KafkaClient& consumer, int32_t partition, int64_t start,
                                       int64_t end, const std::string& debug);

}  // namespace kafkaconsumer
