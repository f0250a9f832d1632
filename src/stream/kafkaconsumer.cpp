/*
 * Reads the newest message of each wanted partition in parallel and joins the texts. A collection
 * starts one thread per partition; each thread connects its own clients, turns the request into a
 * start offset, lets consumelinux add the end offset, and has Startconsumer open a feed and
 * collect from it. The threads share the read-only request and a mutex-guarded Results, so both
 * must outlive the last join. A partition that cannot be reached or has no text is left out
 * without an error, while a failed thread start or an exception sets the error of the whole
 * collection.
 */
#include "stream/kafkaconsumer.h"

#include <fmt/printf.h>

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/console_dump.h"
#include "stream/collector.h"
#include "stream/partition_feed.h"
#include "stream/partition_readers.h"

namespace kafkaconsumer {
namespace {

// Strips spaces only, so tabs and line breaks stay; a text of nothing but spaces gives an empty
// string, which also keeps npos out of the length arithmetic below.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

void DebugLine(const std::string& context) {
  console::PrintLine(console::FormatLine(console::Stamp::Long, "DEBUG", context));
}

// The results of the partition readers, in the order they finish. Room for
// every reader, so no reader ever waits on it.
class Results {
 public:
  // Both pushes happen under one lock, so texts_[i] and offsets_[i] belong to the same partition
  // and Join emits both lists in the same order.
  void Add(std::string text, std::string offset_entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(std::move(text));
    offsets_.push_back(std::move(offset_entry));
  }
  // The first failure of a reader that could not do its work.
  void Fail(core::Status error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.ok()) error_ = std::move(error);
  }
  CollectionResult Join() {
    std::lock_guard<std::mutex> lock(mutex_);
    CollectionResult result;
    result.error = error_;
    for (const std::string& text : texts_) {
      result.text += text;
      result.bytes += static_cast<int64_t>(text.size());
    }
    for (const std::string& entry : offsets_) result.offsets += entry;
    return result;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::vector<std::string> offsets_;
  core::Status error_;
};

core::Status StartFailure(const std::exception& e) {
  return core::Error(std::string("cannot start the partition readers: ") + e.what());
}

// The reader task of one partition.
void ReadPartitionInto(const CollectionRequest& request, int32_t partition, Results& results) {
  const streamutils::KafkaConfig settings = streamutils::getkafkasaslconfig(request.enabletls);
  const auto brokers = streamutils::SplitBrokers(request.kafkacluster);
  // Two connections per partition: client answers offset queries, here and again in consumelinux,
  // while consumer is handed to the feed. A failed connection is logged and returns without
  // results.Fail, so the other partitions still count.
  auto client = streamutils::KafkaClient::Connect(brokers, settings);
  if (!client.ok()) {
    console::Error("getconsumelinuxchanneldata Cannot create client on " + request.kafkacluster + " - " +
                   client.message());
    return;
  }
  auto consumer = streamutils::KafkaClient::Connect(brokers, settings);
  if (!consumer.ok()) {
    console::Error("getconsumelinuxchanneldata Cannot create consumer on " + request.kafkacluster + " - " +
                   consumer.message());
    return;
  }

  // Only -1 asks for a start worked out from the newest offset; another negative value is taken as
  // an explicit offset and ends at the start < 0 check below, before anything is read.
  const bool explicit_offset = request.offset != -1;
  int64_t newest = 0;
  int64_t start = request.offset;
  if (!explicit_offset) {
    newest = getlastoffsetchannel(**client, request.topic, request.enabletls, partition).first;
    console::RequestInfo(fmt::sprintf("getlastoffsetchannel lastoffset for %s is %d from partition %d",
                                      request.topic, newest, partition));
    if (newest < 1) {
      start = 0;
    } else {
      // newest is the offset the next message will get, so the last stored one is newest - 1. With
      // newest 100 and maxrows 10 reading starts at 89; with newest 5 and maxrows 10 the result is
      // -6 and is raised to 0.
      start = newest - 1 - request.maxrows;
      if (start < 0) start = 0;
    }
  }
  std::string lastoffset_text;
  if (!explicit_offset) lastoffset_text = std::to_string(newest < 1 ? newest : newest - 1);
  console::RequestInfo(
      "getconsumelinuxchanneldata " +
      fmt::sprintf(
          "Topic=%s,Partition=%d, Lastoffset=%s, Rollingback=%d %s from last offset, Rolledbackoffset=%d",
          request.topic, partition, lastoffset_text, request.maxrows, explicit_offset ? "" : "offsets",
          start));
  if (start < 0) return;

  console::RequestInfo("getconsumelinuxchanneldata Starting consumer data retrieval for Topic=" +
                       request.topic + ", Consumerid=" + request.consumerid);
  Consumelinuxmess mess;
  auto [text, lastoffset] = mess.consumelinux(**client, **consumer, settings, request, partition, start);
  // An empty text adds no offset entry either, so an offset in the result always comes with a
  // text.
  if (text.empty()) return;
  console::RequestInfo(
      fmt::sprintf("getconsumelinuxchanneldata Success reading message(s) from topic=%s "
                   "partition: %d - %d bytes read",
                   request.topic, partition, text.size()));
  // The trailing comma lets Join put the entries one after another: partition 2 at offset 41 adds
  // "LastOffset_partition_2":41, to the list.
  results.Add(std::move(text), fmt::sprintf("\"LastOffset_partition_%d\":%d", partition, lastoffset) + ",");
}

// A reader thread's body: what it cannot start (its partition feed's thread)
// fails the collection instead of ending the process.
void ReadOnePartition(const CollectionRequest& request, int32_t partition, Results& results) {
  try {
    ReadPartitionInto(request, partition, results);
  } catch (const std::exception& e) {
    console::Error("getconsumelinuxchanneldata Topic=" + request.topic +
                   " Partition=" + std::to_string(partition) + " - " + e.what());
    results.Fail(StartFailure(e));
  }
}

}  // namespace

std::pair<int64_t, core::Status> getlastoffsetchannel(streamutils::KafkaClient& client,
                                                      const std::string& topic, int /*enabletls*/,
                                                      int32_t partition) {
  auto offsets = client.Offsets(topic, partition);
  return {offsets.ok() ? offsets->second : -1, core::Status::Ok()};
}

StartconsumerResult Startconsumer(streamutils::KafkaClient& consumer,
                                  const streamutils::KafkaConfig& /*settings*/, const std::string& topic,
                                  int32_t partition, int64_t start, const std::string& consumerid,
                                  const StartconsumerOptions& options) {
  const bool debug = options.debug == "1";
  if (debug) {
    console::Info(
        "Startconsumer Topic=" + topic + " offset= " +
        fmt::sprintf("%d, Partition = %d, lastoffset=%d,Topicid=%d,Comingfrom=%s,Filter=%s,consumerid=%s",
                     start, partition, options.endoffset, options.topicid, options.comingfrom, options.filter,
                     consumerid) +
        ", Formattype=" + std::to_string(options.formattype));
  }
  StartconsumerResult result;
  // Set before the early returns, so a refused or unopened read reports its own start offset with
  // an empty text.
  result.lastoffset = start;
  if (start < 0 || partition < 0) {
    console::Warn("Startconsumer Invalid offset or partition: " +
                  fmt::sprintf("Topic=%s, Partition=%d, Offset=%d", topic, partition, start));
    return result;
  }
  std::unique_ptr<PartitionFeed> feed =
      consume({topic}, consumer, partition, start, options.endoffset, options.debug);
  if (!feed) {
    console::Warn(
        "Startconsumer consuming topic.   Either topic does not exist or your offset does not exist");
    return result;
  }

  return CollectNewest(*feed, topic, partition, start);  // the feed closes the partition consumer
}

std::pair<std::string, int64_t> Consumelinuxmess::consumelinux(streamutils::KafkaClient& client,
                                                               streamutils::KafkaClient& consumer,
                                                               const streamutils::KafkaConfig& settings,
                                                               const CollectionRequest& request,
                                                               int32_t partition, int64_t start) {
  console::RequestInfo("consumelinux Topic=" + request.topic + " Filter=" + request.filter +
                       " mainoffset= " + std::to_string(start) + " Partition=" + std::to_string(partition));
  // The newest offset is queried again here, so messages that arrived since start was chosen are
  // included: start 99 worked out from newest 100, followed by newest 103, gives first 99 and end
  // 102.
  const int64_t newest = getlastoffsetchannel(client, request.topic, request.enabletls, partition).first;
  int64_t first = 0;
  int64_t end = 0;
  if (start > 0) {
    end = newest - 1;
    // A start beyond the last message is pulled back to it: start 80 with newest 50 gives first
    // and end 49. If the newest offset is unknown (-1), both become -2 and Startconsumer refuses
    // the read.
    first = end < start ? end : start;
  } else if (start == 0) {
    first = 0;
    end = newest;
  } else {  // -1 and any other negative start: the newest message
    // ReadPartitionInto returns before this call on a negative start, so this branch serves direct
    // callers. An empty partition gives 0 rather than -1, which Startconsumer would refuse.
    end = newest - 1 < 0 ? 0 : newest - 1;
    first = end;
  }
  const std::string topic = Trim(request.topic);

  StartconsumerOptions options;
  options.formattype = request.formattype;
  options.endoffset = end;
  options.debug = "1";
  options.filter = request.filter;
  options.comingfrom = request.comingfrom;
  options.topicid = request.topicid;
  StartconsumerResult collected =
      Startconsumer(consumer, settings, topic, partition, first, request.consumerid, options);

  DebugLine("consumelinux Getting JSON for Topic=" + topic);
  console::Dump(collected.text);
  DebugLine("consumelinux  Getting Offset for Topic=" + topic);
  console::PrintLine("Offset= " + std::to_string(collected.lastoffset));

  Topic = topic;
  Mainjson = collected.text;
  Lastoffset = collected.lastoffset;
  return {collected.text, collected.lastoffset};
}

CollectionResult consumelinuxchannels(const CollectionRequest& request) {
  std::vector<int32_t> partitions;
  if (request.mpartition == -1) {
    // The limit is checked before a thread exists, so a refusal has nothing to wait for. A single
    // mpartition starts one reader and needs no check.
    if (core::Status limit = streamutils::CheckReaderLimit(request.numpartitions); !limit.ok()) {
      CollectionResult refused;
      refused.error = limit;
      return refused;
    }
    for (int p = 0; p < request.numpartitions; ++p) partitions.push_back(p);
  } else {
    partitions.push_back(request.mpartition);
  }
  Results results;
  std::vector<std::thread> readers;
  // Reserved up front so that adding a thread never reallocates: a failed reallocation would throw
  // past the running threads, and destroying a std::thread that is not joined ends the process.
  readers.reserve(partitions.size());
  for (int32_t partition : partitions) {
    console::RequestInfo("getconsumelinuxchanneldata Topic=" + request.topic);
    try {
      readers.emplace_back(ReadOnePartition, std::cref(request), partition, std::ref(results));
    } catch (const std::system_error& e) {
      console::Error("getconsumelinuxchanneldata Cannot start a reader for Topic=" + request.topic +
                     " Partition=" + std::to_string(partition) + " - " + e.what());
      results.Fail(StartFailure(e));
      // Leaves the loop instead of returning, since the readers already started still write to
      // results and must be joined first.
      break;
    }
  }
  for (std::thread& reader : readers) reader.join();
  return results.Join();
}

CollectionResult consumelinuxchannels(int numpartitions, int enabletls, int64_t maxrows, int64_t offset,
                                      int formattype, const std::string& kafkacluster,
                                      const std::string& topic, const std::string& consumerid, int mpartition,
                                      const std::string& filter, const std::string& comingfrom, int64_t topicid) {
  CollectionRequest request;
  request.numpartitions = numpartitions;
  request.enabletls = enabletls;
  request.maxrows = maxrows;
  request.offset = offset;
  request.formattype = formattype;
  request.kafkacluster = kafkacluster;
  request.topic = topic;
  request.consumerid = consumerid;
  request.mpartition = mpartition;
  request.filter = filter;
  request.comingfrom = comingfrom;
  request.topicid = topicid;
  return consumelinuxchannels(request);
}

}  // namespace kafkaconsumer
