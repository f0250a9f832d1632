// The stream log: selected console lines also go, as small JSON records, to
// the Kafka topic LOGSTREAMTOPIC when one is configured.
#pragma once

#include <string>
#include <string_view>

#include "stream/kafka_config.h"

namespace streamutils {

// Where stream-log records go and what they carry besides the message.
struct StreamLogContext {
  std::string KAFKA_CONNECT_BOOTSTRAP_SERVERS;
  std::string LOGSTREAMTOPIC;  // empty: no stream log
  KafkaConfig config;
  std::string TARNHOST;
  int TARNPORT = 0;
};

// The context of the current stream settings (Mainproducerconfig) and the
// process's TARNHOST / TARNPORT.
StreamLogContext CurrentStreamLogContext();

// {"MESSAGE":...,"SERVICE":"TARN","HOST":...,"PORT":...,"KAFKA_CONNECT_BOOTSTRAP_SERVERS":...}
std::string StreamLogRecord(const std::string& message, const StreamLogContext& context);

// Sends record to topic with a fresh 30-character key. Failures are reported
// only by Startproducer's console lines; on success prints
// "Writemoraycloudlogstarn Success writing log to Topic=<topic>".
void Writemoraycloudlogstarn(const std::string& kafkacluster, const std::string& topic,
                             const std::string& record, const KafkaConfig& config);

// Sends message (as a rule the console line just printed) to the stream log
// of context; does nothing when its LOGSTREAMTOPIC is empty.
void SendToStreamLog(const StreamLogContext& context, const std::string& message);
// The same with the current stream settings.
void SendToStreamLog(const std::string& message);

// A log sink (core/log_sink.h) that sends every line to the stream log of
// context, as SendToStreamLog does.
struct StreamLogSink {
  StreamLogContext context;
  void operator()(const std::string& line) const { SendToStreamLog(context, line); }
};

// Prints the console line "[time stamp] <level> [<context>]" (long time
// stamp) and sends the same line to the stream log of log (or of the current
// stream settings). A line that is only sent, not printed:
// SendToStreamLog(console::FormatLine(console::Stamp::Long, "INFO", text)).
void PrintAndSendToStreamLog(const StreamLogContext& log, std::string_view level, std::string_view context);
void PrintAndSendToStreamLog(std::string_view level, std::string_view context);

}  // namespace streamutils
