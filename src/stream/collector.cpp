/*
 * Reads one partition's events in order until one of them sets stop, overwriting the kept text
 * with each newer message, so only the last usable one is returned. The interrupt subscription
 * spans the whole loop and is handed to each feed call. Markers at a message's end are cut off
 * before the text is stored, and an error or a stop leaves earlier text in the result.
 */
#include "stream/collector.h"

#include <fmt/printf.h>

#include "core/console.h"
#include "stream/interrupt.h"

namespace kafkaconsumer {
namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  const std::string_view tail(suffix);
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Collected CollectNewest(PartitionFeed& feed, const std::string& topic, int32_t partition, int64_t start) {
  streamutils::InterruptSubscription interrupt;
  Collected result;
  result.lastoffset = start;
  int events = 0;
  bool stop = false;
  while (!stop) {
    PartitionFeed::Event event = feed.Next(interrupt);
    switch (event.kind) {
      case PartitionFeed::Kind::Interrupted:
      case PartitionFeed::Kind::Quit:
        stop = true;
        break;
      case PartitionFeed::Kind::Error:
        ++events;
        // An error without text is skipped, but it still counts as an event, so a repeat marker
        // after it is no longer first.
        if (event.error.empty()) break;
        console::Error("Startconsumer " +
                       fmt::sprintf("kafka: error while consuming %s/%d: %s", topic, partition, event.error));
        result.err = core::Error(event.error);
        stop = true;
        break;
      case PartitionFeed::Kind::Message: {
        ++events;
        result.lastoffset = event.message.offset;
        std::string text = std::move(event.message.text);
        if (text.empty()) {
          console::Warn(
              "Startconsumer No data found in topic: " + topic +
              ".  Your data may be too old, or you are consuming too much data, or you have no data in "
              "the topic - produce more data asap");
          stop = true;
          break;
        }
        // Texts shorter than a marker carry none.
        if (text.size() >= 3 && EndsWith(text, kFinalMarker)) {
          if (stop) {
            text.clear();
          } else {
            text.resize(text.size() - 3);
          }
          stop = true;
        }
        if (text.size() >= 3 && EndsWith(text, kRepeatMarker)) {
          // The repeat only counts when nothing else came before it.
          if (stop || events != 1) {
            text.clear();
          } else {
            text.resize(text.size() - 3);
          }
          stop = true;
        }
        // A text emptied above leaves the earlier result in place. A 10-character text that ends
        // in just the final marker is cut to 7, then stored as 6 characters and a comma.
        if (!text.empty()) result.text = text.substr(0, text.size() - 1) + ",";
        break;
      }
    }
  }
  return result;
}

}  // namespace kafkaconsumer
