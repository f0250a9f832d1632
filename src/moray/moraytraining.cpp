#include "moray/moraytraining.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/console.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/json.h"
#include "moray/parsejson.h"
#include "moray/producealgo.h"
#include "moray/quoted_literal.h"
#include "moray/result_json.h"
#include "stream/kafkaconsumer.h"
#include "stream/lenient_object.h"
#include "stream/random_ids.h"
#include "stream/stream_log.h"
#include "stream/stream_settings.h"

namespace moraytraining {
namespace {

constexpr char kEndpoint[] = "moraytraining";
constexpr char kNoDataText[] =
    "Could not retrieve data from Kafka - may want to increase your delay parameter or check if Kafka running";

std::string ErrorAnswer(const std::string& text) {
  core::json::Json answer;
  answer["ERROR"] = text;
  return core::json::Marshal(answer);
}

// The training text of stream mode; nullopt when there are no partitions to read.
std::optional<std::string> ConsumeTrainingText(const MoraytrainingRequest& r, const std::string& cluster) {
  std::vector<int> partitions = PartitionList(r.Partition, r.Numpartition);
  if (partitions.empty()) {
    streamutils::PrintAndSendToStreamLog("ERROR", "moraytraining TARN Cannot not get partitions");
    return std::nullopt;
  }
  console::RequestInfo("moraytraining TARN will consume from partition(s):");
  if (console::RequestLinesEnabled()) console::PrintLine(PartitionListText(partitions));
  kafkaconsumer::CollectionResult collected = kafkaconsumer::consumelinuxchannels(
      static_cast<int>(partitions.size()), ClampToInt(r.Enabletls), 0, r.Offset, 1, cluster, r.Consumefrom,
      r.Consumerid, r.Partition == -1 ? -1 : partitions[0], "", kEndpoint,
      ClampToInt(r.Topicid));
  return collected.text;
}

// The training text of file mode; nullopt when the file cannot be read.
std::optional<std::string> ReadTrainingFile(const MoraytrainingRequest& r) {
  auto content = core::ReadFile(r.Trainingdatafilepath);
  if (!content.ok()) {
    streamutils::PrintAndSendToStreamLog(
        "ERROR", "moraytraining Cannot read Training datafile for Topicid=" + std::to_string(r.Topicid) +
                     " from: " + r.Trainingdatafilepath + "; Error=" + content.message());
    return std::nullopt;
  }
  return UnquoteLiteral(*content);
}

}  // namespace

std::string Runmoraytraining(const MoraytrainingRequest& request, const std::string& host_header,
                             const Orchestrators& orchestrators) {
  MoraytrainingRequest r = request;
  if (MissingRequiredParameter(r)) {
    console::Error("moraytraining Data entry");
    return kRequiredParametersAnswer;
  }
  // The consumer id names the CSV file: refuse it before anything is read or written.
  if (core::Status safe = CheckConsumerId(r.Consumerid); !safe.ok()) {
    console::Error("moraytraining " + safe.message());
    return UnsafeConsumerIdAnswer();
  }
  if (r.Trainingdatafilepathonly.empty()) r.Trainingdatafilepathonly = "./models";
  const int64_t tuner = CorrectSearchTuner(r.Modelsearchtuner);

  streamutils::StreamRequest stream =
      streamutils::ReadStreamSettings(r.Morayconfigfile, ClampToInt(r.Enabletls), r.Brokerhost, r.Brokerport);
  core::globals::MarkBusy();
  const std::string& cluster = stream.cluster;
  if (cluster.empty()) {
    console::Error("moraytraining Invalid Kafka cluster: " + cluster);
    return "";
  }
  console::RequestInfo("moraytraining Making connection to: " + cluster);
  if (!streamutils::LoadSecurityValues(stream.settingsfile, ClampToInt(r.Enabletls), kEndpoint).ok())
    return streamutils::kInvalidCertificatesAnswer;
  console::Info("moraytraining Reading from Kafka - " + r.Consumefrom);

  const bool stream_mode = r.Topicid == kStreamTopicid;
  std::optional<std::string> read;
  if (stream_mode) {
    read = ConsumeTrainingText(r, cluster);
  } else {
    read = ReadTrainingFile(r);
    r.Consumefrom = r.Trainingdatafilepath;
    std::replace(r.Consumefrom.begin(), r.Consumefrom.end(), '\\', '/');
  }
  if (!read) return "";
  const std::string& text = *read;
  if (!text.empty()) {
    console::RequestInfo("moraytraining Success reading message(s) from: " + r.Consumefrom + " - " +
                         std::to_string(text.size()) + " bytes read from partition=" + std::to_string(r.Partition));
  }
  console::RequestInfo("moraytraining Here is the Training Dataset for Topicid=" + std::to_string(r.Topicid) +
                       " Training Dataset=" + text);
  if (text.empty()) {
    console::Error(std::string("moraytraining ") + kNoDataText);
    return ErrorAnswer(kNoDataText);
  }

  auto document = streamutils::ReadLenientObject(text);
  if (!document.ok()) {
    streamutils::PrintAndSendToStreamLog("ERROR", "moraytraining Cannot parse JSON");
    return ErrorAnswer("TARN cannot parse the json in topic:" + r.Consumefrom);
  }
  ParsedJson parsed =
      parsejson(core::json::Marshal(*document), r.Consumerid, r.Topicid, r.Trainingdatafilepathonly);
  if (!parsed.error.ok()) {
    console::Error("moraytraining " + parsed.error.message());
    return UnsafeConsumerIdAnswer();
  }

  streamutils::SendToStreamLog(console::FormatLine(
      console::Stamp::Long, "INFO",
      stream_mode ? "moraytraining TARN successfully initiated Model Training. Consuming from=" + r.Consumefrom
                  : "moraytraining TARN successfully initiated Model Training for Topicid=" +
                        std::to_string(r.Topicid)));

  const streamutils::StreamSettings settings = streamutils::CurrentStreamSettings();
  const core::globals::ProcessSettings& process = core::globals::Settings();
  StartTraining start;
  start.depvar = parsed.depvar;
  start.csvfile = parsed.csvfile;
  start.islogistic = r.Islogistic;
  start.modelruns = r.Modelruns;
  start.deploy = r.Deploy;
  start.topicid = r.Topicid;
  start.searchtuner = static_cast<double>(tuner) / 100;
  start.stream.KAFKA_CONNECT_BOOTSTRAP_SERVERS = settings.KAFKA_CONNECT_BOOTSTRAP_SERVERS;
  start.stream.LOGSTREAMTOPIC = settings.LOGSTREAMTOPIC;
  start.stream.TARNHOST = process.tarnhost;
  start.stream.TARNPORT = process.tarnport;
  start.stream.folder = r.Trainingdatafilepathonly;
  start.stream.enabletls = r.Enabletls;
  start.stream.identifier = r.Identifier;
  start.stream.minforecast = r.Minforecast;
  StartedTraining trained = moraystarttraining(start, orchestrators);
  if (!trained.error.ok()) {
    console::Error("moraytraining " + trained.error.message());
    return "";
  }

  ResultMembers members;
  members.Topicid = r.Topicid;
  members.ConsumeridFrom = r.Consumerid;
  members.Producerid = r.Producerid;
  members.ConsumingFrom = r.Consumefrom;
  members.ProduceTo = r.Produceto;
  members.Companyname = r.Companyname;
  members.BrokerhostPort = cluster;
  members.Islogistic = r.Islogistic;
  members.TARNHOST = host_header;
  members.TARNMACHINENAME = MachineName();
  members.Modelruns = r.Modelruns;
  members.ModelSearchTuner = tuner;
  members.TrainingData_Partition = r.Partition;
  const std::string kafkakey = streamutils::GenerateRandomStringConsumer(30);
  const std::string result = BuildResultJson(trained.record_json, members, kafkakey);

  ProducedAlgo produced = morayproducealgo(r.Produceto, result, cluster, r.Enabletls, r.Delay, kafkakey);
  if (!produced.error.ok()) {
    streamutils::PrintAndSendToStreamLog("ERROR", "moraytraining - " + produced.error.message());
    return ErrorAnswer("Cannot write to Kafka");
  }
  console::RequestInfo("moraytraining Algo file - " + produced.answer);
  streamutils::SendToStreamLog(console::FormatLine(
      console::Stamp::Long, "INFO",
      "moraytraining Algo file generated with name=" + trained.model_file + " stored in TARN models folder"));
  return produced.answer;
}

}  // namespace moraytraining
