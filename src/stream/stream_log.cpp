/*
 * Copies console lines to a Kafka topic as JSON records. A context holds the target and the
 * sender's host and port; callers pass their own or let the current settings supply one. The
 * sending functions return nothing, so a failed send does not reach the caller.
 */
#include "stream/stream_log.h"

#include "core/console.h"
#include "core/globals.h"
#include "core/json.h"
#include "stream/kafka_client.h"
#include "stream/kafkaproducer.h"
#include "stream/random_ids.h"
#include "stream/stream_settings.h"

namespace streamutils {

// The settings arrive as a copy, so a context keeps its values when the shared settings change
// later.
StreamLogContext CurrentStreamLogContext() {
  StreamSettings settings = CurrentStreamSettings();
  const auto& process = core::globals::Settings();
  return StreamLogContext{settings.KAFKA_CONNECT_BOOTSTRAP_SERVERS, settings.LOGSTREAMTOPIC,
                          settings.Mainproducerconfig, process.tarnhost, process.tarnport};
}

std::string StreamLogRecord(const std::string& message, const StreamLogContext& context) {
  core::json::Json record = core::json::Json::object();
  record["MESSAGE"] = message;
  record["SERVICE"] = "TARN";
  record["HOST"] = context.TARNHOST;
  record["PORT"] = context.TARNPORT;
  record["KAFKA_CONNECT_BOOTSTRAP_SERVERS"] = context.KAFKA_CONNECT_BOOTSTRAP_SERVERS;
  return core::json::Marshal(record);
}

void Writemoraycloudlogstarn(const std::string& kafkacluster, const std::string& topic,
                             const std::string& record, const KafkaConfig& config) {
  // The key has 34 characters with its prefix. If the random source fails it is empty, and the
  // record is still sent.
  const std::string key = GenerateRandomStringConsumer(30);
  auto result = kafkaproducer::Startproducer(SplitBrokers(kafkacluster), config, topic, record, key);
  if (result.err.ok()) console::Info("Writemoraycloudlogstarn Success writing log to Topic=" + topic);
}

void SendToStreamLog(const StreamLogContext& context, const std::string& message) {
  // Tested before the record is built, so no producer starts when there is no topic.
  if (context.LOGSTREAMTOPIC.empty()) return;
  Writemoraycloudlogstarn(context.KAFKA_CONNECT_BOOTSTRAP_SERVERS, context.LOGSTREAMTOPIC,
                          StreamLogRecord(message, context), context.config);
}

void SendToStreamLog(const std::string& message) { SendToStreamLog(CurrentStreamLogContext(), message); }

void PrintAndSendToStreamLog(const StreamLogContext& log, std::string_view level, std::string_view context) {
  // Formatted once, so the console and the topic show the same time stamp. Printing comes first
  // and does not depend on the send.
  std::string line = console::FormatLine(console::Stamp::Long, level, context);
  console::PrintLine(line);
  SendToStreamLog(log, line);
}

void PrintAndSendToStreamLog(std::string_view level, std::string_view context) {
  PrintAndSendToStreamLog(CurrentStreamLogContext(), level, context);
}

}  // namespace streamutils
