/*
 * Carries a training request from its checks to a result message on Kafka. The request's values
 * are checked first, then the training text is read from Kafka partitions or from a local file,
 * parsed, and handed to the orchestrators for training. The training record is wrapped with
 * request details, produced to the result topic, and only then stored in the database. A failing
 * stage ends the request with its own answer, which for some failures is an empty body and the
 * cause goes to the log.
 */
#include "moray/moraytraining.h"

#include <algorithm>
#include <limits>

#include "core/console.h"
#include "core/globals.h"
#include "core/json.h"
#include "db/tarndb.h"
#include "moray/parsejson.h"
#include "moray/producealgo.h"
#include "moray/result_json.h"
#include "stream/kafkaconsumer.h"
#include "stream/lenient_object.h"
#include "stream/partition_readers.h"
#include "stream/quoted_literal.h"
#include "stream/random_ids.h"
#include "stream/stream_log.h"
#include "stream/stream_settings.h"
#include "train/time_budget.h"
#include "train/training_common.h"

namespace moraytraining {
namespace {

constexpr char kEndpoint[] = "moraytraining";
constexpr char kNoDataText[] =
    "Could not retrieve data from Kafka - may want to increase your delay parameter or check if Kafka running";

// Built through the JSON type so that quotes and backslashes in the text, as in a Windows path,
// are escaped in the answer.
std::string ErrorAnswer(const std::string& text) {
  core::json::Json answer;
  answer["ERROR"] = text;
  return core::json::Marshal(answer);
}

// The training text, or the answer the request ends with (empty: no body).
struct TrainingText {
  // Needed because an empty answer is a valid way to end a request. An empty text with ended false
  // means the read worked but found nothing, and the caller answers that case itself.
  bool ended = false;
  std::string answer;
  std::string text;
};

TrainingText EndWith(std::string answer) { return TrainingText{true, std::move(answer), ""}; }

// An error that ends the request: printed, sent to the stream log and answered.
TrainingText EndWithError(const std::string& reason) {
  // The log and the client get different prefixes: the reason "no broker" is logged as
  // "moraytraining no broker" and answered as {"ERROR":"TARN no broker"}.
  streamutils::PrintAndSendToStreamLog("ERROR", std::string("moraytraining ") + reason);
  return EndWith(ErrorAnswer("TARN " + reason));
}

TrainingText ConsumeTrainingText(const MoraytrainingRequest& r, const std::string& cluster) {
  // A Partition of -1 asks for partitions by count, so Numpartition must be at least 1. For a
  // specific partition the count is not checked here.
  if (r.Partition == -1 && r.Numpartition < 1) {
    streamutils::PrintAndSendToStreamLog("ERROR", "moraytraining TARN Cannot not get partitions");
    return EndWith("");
  }
  // Bounded before the list is made: one reader thread per partition.
  if (r.Partition == -1) {
    core::Status bounded = streamutils::CheckPartitionReaders(cluster, ClampToInt(r.Enabletls),
                                                              r.Consumefrom, r.Numpartition);
    if (!bounded.ok()) return EndWithError(bounded.message());
  }
  std::vector<int> partitions = PartitionList(r.Partition, r.Numpartition);
  console::RequestInfo("moraytraining TARN will consume from partition(s):");
  if (console::RequestLinesEnabled()) console::PrintLine(PartitionListText(partitions));
  // The collector gets the number of partitions, and then either -1 for a read by count or the one
  // partition to read.
  kafkaconsumer::CollectionResult collected = kafkaconsumer::consumelinuxchannels(
      static_cast<int>(partitions.size()), ClampToInt(r.Enabletls), 0, r.Offset, 1, cluster, r.Consumefrom,
      r.Consumerid, r.Partition == -1 ? -1 : partitions[0], "", kEndpoint,
      ClampToInt(r.Topicid));
  if (!collected.error.ok()) return EndWithError(collected.error.message());
  return TrainingText{false, "", std::move(collected.text)};
}

TrainingText ReadTrainingFile(const MoraytrainingRequest& r) {
  const std::string line_start = "moraytraining Cannot read Training datafile for Topicid=" +
                                 std::to_string(r.Topicid) + " from: " + r.Trainingdatafilepath + "; Error=";
  streamutils::QuotedFile file = streamutils::ReadQuotedLiteralFile(r.Trainingdatafilepath);
  switch (file.outcome) {
    // The file's read error goes only to the log line and the request ends without a body, unlike
    // the next case, which also tells the client the cause.
    case streamutils::QuotedFile::Outcome::Unreadable:
      streamutils::PrintAndSendToStreamLog("ERROR", line_start + file.error);
      return EndWith("");
    case streamutils::QuotedFile::Outcome::NotALiteral:
      // Naming the file and the cause, not the empty-topic answer.
      streamutils::PrintAndSendToStreamLog("ERROR", line_start + streamutils::kNotALiteralReason);
      return EndWith(ErrorAnswer("TARN cannot read the datafile " + r.Trainingdatafilepath + ": " +
                                 streamutils::kNotALiteralReason));
    case streamutils::QuotedFile::Outcome::Decoded:
      break;
  }
  return TrainingText{false, "", std::move(file.text)};
}

}  // namespace

std::string Runmoraytraining(const MoraytrainingRequest& request, const std::string& host_header,
                             const Orchestrators& orchestrators) {
  // A working copy, because the folder default and the Consumefrom of a file training are filled
  // in below while the caller's request is const.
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
  // Refused before anything is read, written or trained.
  if (auto problem = train::DeployProblem(r.Deploy)) {
    console::Error("moraytraining " + *problem);
    return ErrorAnswer("TARN " + *problem);
  }
  // Resolved this early so that a bad choice ends the request before any data is read. The value
  // itself is not used until the training is started.
  const core::Result<train::FamilySet> families =
      train::ChosenFamilySet(r.Families, core::globals::Settings().tarnfamilies);
  if (!families.ok()) {
    console::Error("moraytraining " + families.message());
    return ErrorAnswer("TARN " + families.message());
  }
  // Two layers: a failed result is a bad value and ends the request, while a good result may hold
  // an empty optional, which is passed to the training as it is.
  const core::Result<std::optional<double>> maxseconds =
      train::ChosenMaxSeconds(r.Maxseconds, core::globals::Settings().tarnmaxseconds);
  if (!maxseconds.ok()) {
    console::Error("moraytraining " + maxseconds.message());
    return ErrorAnswer("TARN " + maxseconds.message());
  }
  // The same folder goes to parsejson and later to the orchestrators, so the default has to be in
  // place before either call.
  if (r.Trainingdatafilepathonly.empty()) r.Trainingdatafilepathonly = "./models";
  // The corrected whole number is reported in the result as it stands; the training gets it
  // divided by 100.
  const int64_t tuner = CorrectSearchTuner(r.Modelsearchtuner);

  // Checked before ReadStreamSettings uses the same file, so an unreadable one ends the request
  // with its own reason.
  if (core::Status readable = streamutils::CheckSettingsFile(streamutils::DecodeSettingsPath(r.Morayconfigfile),
                                                              kEndpoint);
      !readable.ok()) {
    return ErrorAnswer("TARN " + readable.message());
  }
  streamutils::StreamRequest stream =
      streamutils::ReadStreamSettings(r.Morayconfigfile, ClampToInt(r.Enabletls), r.Brokerhost, r.Brokerport);
  core::globals::MarkBusy();
  // A reference into stream, used down to the produce call, so stream must stay alive and
  // unchanged until then.
  const std::string& cluster = stream.cluster;
  if (cluster.empty()) {
    console::Error("moraytraining Invalid Kafka cluster: " + cluster);
    return "";
  }
  console::RequestInfo("moraytraining Making connection to: " + cluster);
  // Comes before the first read from Kafka, so a request whose security values do not load ends
  // with the certificate answer and consumes nothing.
  if (!streamutils::LoadSecurityValues(stream.settingsfile, ClampToInt(r.Enabletls), kEndpoint).ok())
    return streamutils::kInvalidCertificatesAnswer;
  console::Info("moraytraining Reading from Kafka - " + r.Consumefrom);

  // Topicid alone picks the source: kStreamTopicid reads from Kafka, and another value reads the
  // training file.
  const bool stream_mode = r.Topicid == kStreamTopicid;
  TrainingText read;
  if (stream_mode) {
    read = ConsumeTrainingText(r, cluster);
  } else {
    read = ReadTrainingFile(r);
    // From here on Consumefrom names the file, in the log lines, the parse error answer and the
    // result's ConsumingFrom. Backslashes are turned, so C:\data\a.json is shown as
    // C:/data/a.json; the file has already been read under its path as given.
    r.Consumefrom = r.Trainingdatafilepath;
    std::replace(r.Consumefrom.begin(), r.Consumefrom.end(), '\\', '/');
  }
  // Has to come before the test for empty text: an ended request has no text either, and would
  // otherwise get the no-data answer in place of its own.
  if (read.ended) return read.answer;
  const std::string& text = read.text;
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
  // The text was read leniently, so it is written out again as regular JSON and parsejson does not
  // have to deal with the looser input forms.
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
  // The cast comes before the division, since whole-number division would turn 80 into 0 and not
  // 0.8.
  start.searchtuner = static_cast<double>(tuner) / 100;
  start.passphrase = process.modelpassphrase;
  // Dereferencing families, and maxseconds on the next line, is valid only because failed results
  // returned near the top.
  start.families = *families;
  start.maxseconds = *maxseconds;
  start.stream.KAFKA_CONNECT_BOOTSTRAP_SERVERS = settings.KAFKA_CONNECT_BOOTSTRAP_SERVERS;
  start.stream.LOGSTREAMTOPIC = settings.LOGSTREAMTOPIC;
  start.stream.TARNHOST = process.tarnhost;
  start.stream.TARNPORT = process.tarnport;
  start.stream.folder = r.Trainingdatafilepathonly;
  start.stream.enabletls = r.Enabletls;
  start.stream.identifier = r.Identifier;
  start.stream.minforecast = r.Minforecast;
  StartedTraining trained = moraystarttraining(start, orchestrators);
  // A failed training gives the client an empty body. Nothing has been produced or registered at
  // this point.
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
  // The result carries the host_header value passed in by the caller, whereas the training was
  // given the configured tarnhost.
  members.TARNHOST = host_header;
  members.TARNMACHINENAME = MachineName();
  members.Modelruns = r.Modelruns;
  members.ModelSearchTuner = tuner;
  members.TrainingData_Partition = r.Partition;
  // Generated once, because the same key must appear in the result text and in the produce call.
  const std::string kafkakey = streamutils::GenerateRandomStringConsumer(30);
  const std::string result = BuildResultJson(trained.record_json, members, kafkakey);

  ProducedAlgo produced = morayproducealgo(r.Produceto, result, cluster, r.Enabletls, r.Delay, kafkakey);
  if (!produced.error.ok()) {
    streamutils::PrintAndSendToStreamLog("ERROR", "moraytraining - " + produced.error.message());
    return ErrorAnswer("Cannot write to Kafka");
  }
  // The key is registered only with a result that reached its topic.
  (void)tarndb::Opendb(tarndb::kDatabaseFile, trained.model_file, tarndb::kStoreRecord, trained.record_json);
  console::RequestInfo("moraytraining Algo file - " + produced.answer);
  streamutils::SendToStreamLog(console::FormatLine(
      console::Stamp::Long, "INFO",
      "moraytraining Algo file generated with name=" + trained.model_file + " stored in TARN models folder"));
  return produced.answer;
}

}  // namespace moraytraining
