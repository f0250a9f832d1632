/*
 * Carries one training request from its parsed parameters to the answer text. Run works in a fixed
 * order: settings, connections, training text, fields, flags, peer groups, record. A step that
 * fails returns at once, so the produce call near the end is reached only when everything before
 * it succeeded. ReadTrainingText hides whether the text came from a topic or a file, and after it
 * the two modes part again only where the record header is filled and the record is produced.
 */
#include "anomalyendpoints/morayanomalytraintarn.h"

#include "anomaly/flags.h"
#include "anomaly/peergroups.h"
#include "anomaly/textform.h"
#include "anomalyendpoints/endpoint_steps.h"
#include "anomalyendpoints/fielddata.h"
#include "anomalyendpoints/peergroup_record.h"
#include "anomalyendpoints/training_flags.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/json.h"
#include "core/random.h"
#include "stream/kafka_client.h"
#include "stream/kafkaconsumer.h"
#include "stream/kafkaproducer.h"
#include "stream/partition_readers.h"
#include "stream/random_ids.h"
#include "stream/stream_log.h"
#include "stream/stream_settings.h"

namespace anomalyendpoints {
namespace {

// A std::string rather than the char array itself, so that it can be joined with + to the literals
// below.
const std::string kName = kTrainEndpoint;

// Takes the text without a level or time stamp; the level is passed separately.
void LogError(const std::string& text) { streamutils::PrintAndSendToStreamLog("ERROR", text); }

// Where the training text came from, for the console lines and the record.
struct TrainingText {
  // When set, Run returns answer as it is, even if it is empty, and uses no other member.
  bool ended = false;  // the request has ended (lines printed) with answer
  std::string answer;
  std::string text;
  // The topic, or in file mode the training file's path after Slashes. EndWithError leaves it
  // empty, because an ended request does not use it.
  std::string consumefrom;
};

// An error that ends the request: printed, sent to the stream log and answered.
TrainingText EndWithError(const std::string& reason) {
  // The log line begins with the endpoint's name, while the answer's reason begins with "TARN".
  LogError(kName + " " + reason);
  TrainingText out;
  out.ended = true;
  out.answer = ErrorAnswer("TARN " + reason);
  return out;
}

// Chooses the source by topic id. Empty text with ended still false is possible and is no error
// here: Run tests for it and answers kNoDataAnswer.
TrainingText ReadTrainingText(const AnomalyTrainRequest& r, const std::string& cluster,
                              streamutils::KafkaClient& client, int64_t readers) {
  TrainingText out;
  if (r.Topicid == kStreamMode) {
    // One reader thread per partition: bounded by the topic's partitions.
    if (r.Partition == -1) {
      core::Status bounded = streamutils::CheckPartitionReaders(client, r.Consumefrom, readers);
      if (!bounded.ok()) return EndWithError(bounded.message());
    }
    out.consumefrom = r.Consumefrom;
    kafkaconsumer::CollectionResult collected =
        kafkaconsumer::consumelinuxchannels(static_cast<int>(readers), r.Enabletls, 0, r.Offset, 1, cluster,
                                            r.Consumefrom, r.Consumerid, r.Partition, "", kName, r.Topicid);
    if (!collected.error.ok()) return EndWithError(collected.error.message());
    out.text = std::move(collected.text);
    return out;
  }
  // The converted path serves the console lines and the record; the read below gets the path as
  // the request gave it.
  out.consumefrom = Slashes(r.Maintrainingfile);
  DocumentText file = ReadDocumentFile(kName, r.Topicid, r.Maintrainingfile);
  out.ended = file.ended;
  out.answer = std::move(file.answer);
  out.text = std::move(file.text);
  return out;
}

// Empty text stands for an end without an answer, an error text for one the caller is told about.
// Exceptions are not caught here but in Morayanomalytraintarn.
std::string Run(const AnomalyTrainRequest& r) {
  // Tested before MarkBusy, so a request without one of these parameters leaves the busy state as
  // it was.
  if (r.Produceto.empty() || r.Morayconfigfile.empty() || r.Companyname.empty()) {
    console::Error(kName + " Data entry");
    return kTrainDataEntryAnswer;
  }
  core::globals::MarkBusy();

  // The cluster's settings are stored for the stream log only when the
  // request does not name its own broker.
  const std::string settingsfile = streamutils::DecodeSettingsPath(r.Morayconfigfile);
  // Must come before the calls below, which read the same file; an unreadable one ends the request
  // here with a reason.
  if (core::Status readable = streamutils::CheckSettingsFile(settingsfile, kName); !readable.ok())
    return ErrorAnswer("TARN " + readable.message());
  streamutils::ReadSaslSettings(settingsfile);
  streamutils::BuildMainProducerConfig(r.Enabletls);
  // Read even when the request names its own broker, because ClusterFor is also given the file's
  // bootstrap servers.
  const streamutils::LogSettings from_file = streamutils::ReadLogSettings(settingsfile);
  if (r.Brokerhost.empty()) streamutils::StoreLogSettings(from_file);
  const std::string cluster =
      streamutils::ClusterFor(r.Brokerhost, r.Brokerport, from_file.KAFKA_CONNECT_BOOTSTRAP_SERVERS);
  if (cluster.empty()) {
    console::Error(kName + " Invalid Kafka cluster: " + cluster + " From File=" + settingsfile);
    return "";
  }

  console::RequestInfo(kName + " Making connection to: " + cluster);
  if (!streamutils::LoadSecurityValues(settingsfile, r.Enabletls, kName).ok()) {
    streamutils::SendToStreamLog(
        console::FormatLine(console::Stamp::Long, "ERROR", kName + " Invalid certificates"));
    return streamutils::kInvalidCertificatesAnswer;
  }

  // A count of 0 leaves nothing to read and is refused before a connection is opened.
  const int64_t readers = PartitionCount(r.Partition, r.Numpartition);
  if (readers == 0) {
    LogError(kName + " TARN Cannot not get partitions");
    return "";
  }

  // The cluster must answer before anything is read; both stay open for the
  // rest of the request.
  auto client = streamutils::getClient(cluster, r.Enabletls);
  if (!client.ok()) return "";
  auto master = streamutils::getMaster(cluster, r.Enabletls);
  if (!master.ok()) {
    streamutils::SendToStreamLog("Cannot get master: " + master.message());
    return "";
  }

  // The first * opens the Result, the second the pointer it holds; both rely on the ok() test
  // above.
  TrainingText training = ReadTrainingText(r, cluster, **client, readers);
  if (training.ended) return training.answer;
  const std::string& consumefrom = training.consumefrom;
  const std::string partition = std::to_string(r.Partition);
  // Tested before parsing, so that missing data gets a different answer from text that is not
  // JSON.
  if (training.text.empty()) {
    LogError(kName + " Could not retrieve data from Kafka for Topic=" + consumefrom + " at partition=" +
             partition + "- may want to increase your delay parameter or check if Kafka running");
    return kNoDataAnswer;
  }
  console::RequestInfo(kName + " Success reading message(s) from: " + consumefrom + " - " +
                       std::to_string(training.text.size()) + " bytes read from partition=" + partition);

  // The text is moved away here, so training.text must not be used below; its size had to be
  // logged earlier. The consumefrom reference stays good, since only the text member is moved.
  const std::optional<std::string> document = LenientDocument(RestoreClosingBrace(std::move(training.text)));
  if (!document) {
    LogError(kName + " Cannot parse JSON");
    return CannotParseAnswer(consumefrom);
  }
  const std::string& json = *document;
  console::RequestInfo(kName + " Raw Data From Topic=" + consumefrom + " Consumerid=" + r.Consumerid +
                       " Partition=" + partition);
  RequestLine(json);

  const FieldData data = parseanomalyjson(json, r.Consumerid);
  console::RequestInfo(kName + " Training Data Set From Topic=" + consumefrom +
                       " Consumerid=" + r.Consumerid + " Partition=" + partition);
  const Observations observations = checkanomalymap(data.fields);
  RequestLine("MAPNUM: " + textform::Text(observations.numeric));
  RequestLine("MAPSTRING: " + textform::Text(observations.strings));

  const peergroupanalysis::ParsedFlags flags = peergroupanalysis::Getflagstraining(r.Flags, r.Topicid);
  if (!flags.status.ok()) {
    LogError(kName + " Invalid flags:" + flags.status.message() + " " + textform::Text(flags.flags));
    return "";
  }
  // From here two sets of flags are in use. With a topic "amount" and a field "Amount", matched
  // holds the list under both names and goes to the analysis, while flags.flags holds only
  // "amount" and is what the record is written with.
  const peergroupanalysis::Flags matched = FlagsForFields(flags.flags, observations);
  // Nothing is produced for flags that cannot give every flagged field its peer
  // group: the record would displace the last good one.
  if (core::Status usable = CheckFlagsAgainstFields(flags.flags, matched, observations); !usable.ok()) {
    LogError(kName + " " + usable.message());
    return ErrorAnswer("TARN " + usable.message());
  }
  const peergroupanalysis::PeerGroups groups =
      peergroupanalysis::Peergroupanalysis(observations.numeric, observations.strings, matched);
  console::RequestInfo(kName + " Success getting training flags=");
  RequestLine(textform::Text(flags.flags));

  PeerGroupRecordHeader header;
  header.file_mode = r.Topicid != kStreamMode;
  header.created_on = console::TimeStamp();
  header.unixtime = core::NowNanos();
  header.topicid = r.Topicid;
  // In file mode this is only a name in the record, and no file is written here. Folder "/data"
  // and topic id 5 give Slashes the text "/data/anomaly_peergroup_topicid5_.json".
  header.produceto = header.file_mode ? Slashes(r.Fullpathtotrainingdata + "/anomaly_peergroup_topicid" +
                                                std::to_string(r.Topicid) + "_.json")
                                      : r.Produceto;
  header.producerid = r.Producerid;
  header.consumefrom = consumefrom;
  // Made before the record, because the same key goes into the header and to Startproducer as the
  // message key; the two have to agree.
  header.kafkakey = streamutils::GenerateRandomStringConsumer(30);
  header.data_kafkakey = data.kafkakey;
  const std::string record = PeerGroupRecord(header, flags.flags, groups);

  // File mode keeps both at -1, since nothing is produced.
  std::string landed_partition = "-1", landed_offset = "-1";
  if (!header.file_mode) {
    // Any Enabletls other than 1 counts as 0 here. If producing fails, the finished record is
    // dropped and the answer is empty, so in stream mode an answer holding the record means it was
    // produced.
    auto produced = kafkaproducer::Startproducer(streamutils::SplitBrokers(cluster),
                                                 streamutils::getkafkasaslconfig(r.Enabletls == 1 ? 1 : 0),
                                                 r.Produceto, record, header.kafkakey);
    if (!produced.err.ok()) {
      LogError(kName + ": " + produced.err.message());
      return "";
    }
    landed_partition = produced.partition;
    landed_offset = produced.offset;
    console::RequestInfo(kName + " Peer group results written to Topic=" + r.Produceto +
                         ", Partition=" + landed_partition + ", Offset=" + landed_offset);
    console::RequestInfo(kName + " Success writing peer groups to Partition=" + landed_partition +
                         ", Offset=" + landed_offset);
  }

  // Partition and offset are known only after producing, so they are in the answer but not in the
  // produced message. The last argument is the partition as requested, -1 included.
  std::string answer = PeerGroupAnswer(record, landed_partition, landed_offset, r.Partition);
  console::RequestInfo(answer);
  return answer;
}

}  // namespace

// Turns an exception derived from std::exception into a console line and the empty answer that
// other failures without an answer give.
std::string Morayanomalytraintarn(const AnomalyTrainRequest& request) {
  try {
    return Run(request);
  } catch (const std::exception& e) {
    console::Error(kName + " - " + e.what());
    return "";
  }
}

}  // namespace anomalyendpoints
