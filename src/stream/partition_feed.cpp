/*
 * One reader thread per feed polls a partition source and hands what it finds to a collector that
 * calls Next. Both sides share two queues, a quit signal and an abandoned flag under one mutex,
 * and wake each other through one condition variable. The reader waits for an empty queue before
 * it pushes, so a slow collector holds back the polling. The quit signal follows the last message
 * or error, while destroying the feed stops the reader early. To build a feed, consume first
 * searches for an offset that can be opened.
 */
#include "stream/partition_feed.h"

#include <chrono>

#include "core/console.h"

namespace kafkaconsumer {
namespace {

// Longest wait in Next before it asks the interrupt again, since nothing here signals changed_ for
// an interrupt.
constexpr auto kInterruptCheck = std::chrono::milliseconds(100);
// Highest step above start that consume tries. Step 0 counts too, so start 0 with end 10000 tries
// offsets 0 to 5001.
constexpr int64_t kMaxOpenSteps = 5001;

class KafkaSource : public PartitionSource {
 public:
  explicit KafkaSource(std::unique_ptr<streamutils::PartitionConsumer> consumer)
      : consumer_(std::move(consumer)) {}

  Polled Poll() override {
    consumer_->ServeEvents();
    std::unique_ptr<RdKafka::Message> message = consumer_->Poll();
    Polled polled;
    switch (message->err()) {
      case RdKafka::ERR__TIMED_OUT:
        polled.kind = Polled::Kind::Nothing;
        break;
      case RdKafka::ERR__PARTITION_EOF:
        polled.kind = Polled::Kind::EndOfPartition;
        break;
      case RdKafka::ERR_NO_ERROR:
        polled.kind = Polled::Kind::Message;
        polled.offset = message->offset();
        // A record without a payload still counts as a message, with empty text.
        if (message->payload() != nullptr)
          polled.text.assign(static_cast<const char*>(message->payload()), message->len());
        break;
      default:
        polled.kind = Polled::Kind::Error;
        polled.error = message->errstr().empty() ? RdKafka::err2str(message->err()) : message->errstr();
    }
    // Set for every kind, because ReadPartition needs it for idle polls as well as for messages.
    polled.high_watermark = consumer_->CachedHighWatermark();
    return polled;
  }

 private:
  std::unique_ptr<streamutils::PartitionConsumer> consumer_;
};

}  // namespace

std::unique_ptr<PartitionSource> KafkaPartitionSource(
    std::unique_ptr<streamutils::PartitionConsumer> consumer) {
  return std::make_unique<KafkaSource>(std::move(consumer));
}

PartitionFeed::PartitionFeed(std::unique_ptr<PartitionSource> source, int64_t start, int64_t end,
                             ReaderLimits limits)
    : source_(std::move(source)), limits_(limits) {
  // Started in the constructor body, when the mutex, queues and flags already exist, because the
  // thread uses them at once.
  reader_ = std::thread(&PartitionFeed::ReadPartition, this, start, end);
}

// The flag is set under the mutex so that a waiting reader cannot miss it. A reader inside Poll
// first finishes that poll and notices the flag at its next forward or sleep. The source goes only
// after the join, because the reader polls it without a lock.
PartitionFeed::~PartitionFeed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
  reader_.join();
  source_.reset();
}

PartitionFeed::Event PartitionFeed::Next(const streamutils::InterruptSubscription& interrupt) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (interrupt.Interrupted()) return Event{Kind::Interrupted, {}, {}};
    if (!messages_.empty()) {
      Event event{Kind::Message, std::move(messages_.front()), {}};
      messages_.pop_front();
      // Wakes a reader that waits in Forward for the queue to empty.
      changed_.notify_all();
      return event;
    }
    if (!errors_.empty()) {
      Event event{Kind::Error, {}, std::move(errors_.front())};
      errors_.pop_front();
      changed_.notify_all();
      return event;
    }
    // Asked last, so a marked final message still in the queue is delivered before the end.
    // Further calls then return Quit again.
    if (quit_.IsClosed()) return Event{Kind::Quit, {}, {}};
    changed_.wait_for(lock, kInterruptCheck);
  }
}

bool PartitionFeed::Forward(FeedMessage message) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits until the collector has taken the previous message. An abandoned feed ends the wait and
  // drops the new one.
  changed_.wait(lock, [this] { return messages_.empty() || abandoned_; });
  if (abandoned_) return false;
  messages_.push_back(std::move(message));
  changed_.notify_all();
  return true;
}

void PartitionFeed::ForwardError(std::string error) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return errors_.empty() || abandoned_; });
  if (abandoned_) return;
  errors_.push_back(std::move(error));
  changed_.notify_all();
}

void PartitionFeed::SendQuit(bool close_queues) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (close_queues) queues_closed_ = true;
  // Closed under the mutex, so Next cannot find the signal open and then miss the notification.
  quit_.Close();
  changed_.notify_all();
}

bool PartitionFeed::SleepOneRound() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate ignores wake-ups caused by queue changes, so a round keeps its full length
  // unless the feed is abandoned.
  changed_.wait_for(lock, limits_.idle_round, [this] { return abandoned_; });
  return !abandoned_;
}

void PartitionFeed::ReadPartition(int64_t start, int64_t end) {
  int idle_rounds = 0;
  bool forwarded = false;
  bool reached_end = false;  // the source reported the end of the partition
  FeedMessage last;
  while (true) {
    Polled polled = source_->Poll();
    switch (polled.kind) {
      case Polled::Kind::EndOfPartition:
        // Only noted here: polling goes on, and the reading ends at a later poll that finds
        // nothing.
        reached_end = true;
        continue;
      // With end 0 no message is marked as final, so the reading ends here: watermark 8 and last
      // offset 7 give 8 >= -1 and 7 >= 7, and the last text goes out again with its repeat marker.
      case Polled::Kind::Nothing:
        // Done once the newest message has gone out (or the consumer saw the
        // end): the collector gets a repeat of it as the end mark.
        if (forwarded && ((polled.high_watermark >= end - 1 && last.offset >= polled.high_watermark - 1) ||
                          reached_end || idle_rounds >= limits_.max_idle_rounds_after_data)) {
          Forward(FeedMessage{last.text + kRepeatMarker, last.offset});
          SendQuit(false);
          return;
        }
        // Rounds 0 and 1 sleep, and the third empty poll in a row gives up, about two seconds with
        // the default limits.
        if (!forwarded && idle_rounds > 1) {
          SendQuit(true);
          return;
        }
        if (!SleepOneRound()) return;
        ++idle_rounds;
        continue;
      case Polled::Kind::Error:
        ForwardError(std::move(polled.error));
        SendQuit(false);
        return;
      case Polled::Kind::Message:
        break;
    }
    // Messages below start are dropped but still show that the partition answers, so they reset
    // the count too.
    idle_rounds = 0;
    if (polled.offset < start) continue;
    FeedMessage message{std::move(polled.text), polled.offset};
    // The watermark is the offset after the newest message. With end 10, watermark 10 and offset
    // 9, both tests hold (10 >= 9, 9 >= 9) and the message gets the final marker. An unknown,
    // negative watermark marks nothing.
    const bool newest = polled.high_watermark >= 0 && message.offset >= polled.high_watermark - 1;
    if (end > 0 && polled.high_watermark >= end - 1 && newest) {
      message.text += kFinalMarker;
      Forward(std::move(message));
      SendQuit(false);
      return;
    }
    // Copied before the move, because a later end mark repeats this text and offset.
    last = message;
    if (!Forward(std::move(message))) return;
    forwarded = true;
  }
}

std::unique_ptr<PartitionFeed> consume(const std::vector<std::string>& topics,
                                       streamutils::KafkaClient& consumer, int32_t partition, int64_t start,
                                       int64_t end, const std::string& debug) {
  if (debug == "1") {
    console::Info("consume Topics=");
    console::PrintLine(streamutils::ListText(topics));
  }
  for (const std::string& topic : topics) {
    if (topic.find("__consumer_offsets") != std::string::npos) continue;
    int64_t tried = start;
    for (int64_t step = 0;; ++step) {
      tried = start + step;
      auto opened = consumer.OpenPartition(topic, partition, tried);
      if (opened.ok())
        return std::make_unique<PartitionFeed>(KafkaPartitionSource(std::move(opened).value()), start, end);
      // Start 5 with end 2 tries offsets 5, 6 and 7; an end of 0 or less tries start alone.
      if (step + 1 > end || step + 1 > kMaxOpenSteps) break;
    }
    console::Error("consume Offset=" + std::to_string(tried) +
                   " not found - Reading partition=" + std::to_string(partition) + " for topic=" + topic);
    // Only the first usable topic is tried; its failure does not lead on to the next one.
    return nullptr;
  }
  return nullptr;
}

}  // namespace kafkaconsumer
