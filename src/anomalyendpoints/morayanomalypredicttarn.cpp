/*
 * Answers one anomaly prediction request: it loads the settings, parses the flags, reads the peer
 * group and the test data, scores the one against the other and writes the risk record to a topic.
 * Both documents come from Kafka when Topicid equals kStreamMode and from files otherwise. A step
 * that fails ends the request at once with its answer body, which is either a JSON error or empty.
 */
#include "anomalyendpoints/morayanomalypredicttarn.h"

#include "anomaly/anomalycheck.h"
#include "anomaly/flags.h"
#include "anomaly/textform.h"
#include "anomalyendpoints/endpoint_steps.h"
#include "anomalyendpoints/fielddata.h"
#include "anomalyendpoints/peers.h"
#include "anomalyendpoints/risk_record.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/json.h"
#include "core/random.h"
#include "stream/kafka_client.h"
#include "stream/kafkaconsumer.h"
#include "stream/kafkaproducer.h"
#include "stream/random_ids.h"
#include "stream/stream_log.h"
#include "stream/stream_settings.h"

namespace anomalyendpoints {
namespace {

// Held as a std::string so that the messages below can be joined to it with +.
const std::string kName = kPredictEndpoint;

void LogError(const std::string& text) { streamutils::PrintAndSendToStreamLog("ERROR", text); }

// The newest message of one partition of a topic, as the stream reader gives
// it, or how the request ends (its reader could not be started).
DocumentText NewestMessage(const AnomalyPredictRequest& r, const std::string& cluster,
                           const std::string& topic, const std::string& consumerid, int partition) {
  // An empty text is not a failure at this point; only a reader error ends the request. The caller
  // decides what missing data means.
  kafkaconsumer::CollectionResult collected = kafkaconsumer::consumelinuxchannels(
      1, r.Enabletls, 0, -1, 1, cluster, topic, consumerid, partition, "", kName, r.Topicid);
  if (!collected.error.ok()) {
    LogError(kName + " " + collected.error.message());
    return DocumentText{true, ErrorAnswer("TARN " + collected.error.message()), ""};
  }
  return DocumentText{false, "", std::move(collected.text)};
}

// The returned text is the answer body. Where it is empty, the reason has gone to the console or
// the stream log instead, so a new early return needs its own message.
std::string Run(const AnomalyPredictRequest& r) {
  if (r.Morayconfigfile.empty() || r.Companyname.empty()) {
    console::Error(kName + " Data entry");
    return kPredictDataEntryAnswer;
  }
  const std::string settingsfile = streamutils::DecodeSettingsPath(r.Morayconfigfile);
  core::globals::MarkBusy();
  // Has to pass before the readers below, which all work from this same file.
  if (core::Status readable = streamutils::CheckSettingsFile(settingsfile, kName); !readable.ok())
    return ErrorAnswer("TARN " + readable.message());
  streamutils::ReadSaslSettings(settingsfile);
  streamutils::BuildMainProducerConfig(r.Enabletls);
  // Stored for the logging and also kept here, because the choice of cluster further down is given
  // its bootstrap servers.
  const streamutils::LogSettings from_file = streamutils::ReadLogSettings(settingsfile);
  streamutils::StoreLogSettings(from_file);

  if (r.Flags.empty()) {
    LogError(kName + " Empty flags");
    return "";
  }
  const peergroupanalysis::ParsedFlags parsed = peergroupanalysis::Getflags(r.Flags, r.Topicid);
  // On failure parsed.flags still holds the topics read before the bad part; returning here keeps
  // a partial set from being scored.
  if (!parsed.status.ok()) {
    console::Error(kName + " incomplete flags " + parsed.status.message());
    return "";
  }
  const peergroupanalysis::Flags& flags = parsed.flags;
  console::RequestInfo(kName + " Found flags");

  const std::string cluster =
      streamutils::ClusterFor(r.Brokerhost, r.Brokerport, from_file.KAFKA_CONNECT_BOOTSTRAP_SERVERS);
  if (cluster.empty()) {
    console::Error(kName + " Invalid Kafka cluster: " + cluster);
    return "";
  }
  console::RequestInfo(kName + " Making connection to: " + cluster);
  if (!streamutils::LoadSecurityValues(settingsfile, r.Enabletls, kName).ok())
    return streamutils::kInvalidCertificatesAnswer;

  const std::string peergrouppartition = std::to_string(r.Peergrouppartition);
  console::RequestInfo(kName + " Reading from Kafka - " + r.Consumefrom +
                       ", Partition=" + peergrouppartition);
  // Only checked: the test data is read from one partition whatever the count.
  if (PartitionCount(r.Inputstreampartition, r.Numpartition) == 0) {
    LogError(kName + " TARN Cannot not get partitions");
    return "";
  }

  const bool file_mode = r.Topicid != kStreamMode;
  // Starts as the topic name. In file mode it becomes the peer file path and later the test file
  // path, so the messages and the record depend on where in the sequence it is read.
  std::string consumefrom = r.Consumefrom;
  std::string peer_text;
  if (!file_mode) {
    DocumentText read = NewestMessage(r, cluster, r.Consumefrom, r.Consumerid, r.Peergrouppartition);
    if (read.ended) return read.answer;
    peer_text = std::move(read.text);
  } else {
    DocumentText read = ReadDocumentFile(kName, r.Topicid, r.Fullpathtopeergroupdata);
    if (read.ended) return read.answer;
    peer_text = std::move(read.text);
    console::RequestInfo(kName + " Success reading Peer Group file=" + r.Fullpathtopeergroupdata);
    consumefrom = Slashes(r.Fullpathtopeergroupdata);
  }
  // Tested before the brace is restored, since that step works on the last character of the text.
  if (peer_text.empty()) {
    streamutils::PrintAndSendToStreamLog(
        "WARN", kName + " Could not retrieve data from Kafka Topic=" + consumefrom +
                    ", Partition=" + peergrouppartition + " - does not seem to be any data");
    return kNoDataAnswer;
  }
  console::RequestInfo(kName + " Success reading message(s) from: " + consumefrom + " Partition=" +
                       peergrouppartition + " - " + std::to_string(peer_text.size()) + " bytes read");
  // A stream text such as {"a":1, becomes {"a":1} here. File texts take the same step, and one
  // that already ends in a brace is unchanged.
  peer_text = RestoreClosingBrace(std::move(peer_text));
  RequestInfoOpen(kName + " Here is the peer group=" + peer_text);

  const std::optional<std::string> peer_record = LenientDocument(peer_text);
  if (!peer_record) {
    LogError(kName + " Cannot parse JSON");
    return CannotParseAnswer(consumefrom);
  }
  const std::string& record_json = *peer_record;
  console::RequestInfo(kName + " Parse peers with flags=");
  RequestLine(textform::Text(flags));
  // The same flags serve here and in Checkanomaly below, so the peers and the tests are matched
  // under one configuration.
  const JsonPeers peers = parsejsonpeers(record_json, flags);
  console::RequestInfo(kName + " WORDPEERS:");
  RequestLine(textform::Text(peers.strings));
  RequestLine("]");
  console::RequestInfo(kName + " MATRIXPEERS:");
  RequestLine(textform::Text(peers.numeric));
  RequestLine("]");

  RiskRecordHeader header;
  // The one random key goes both into the record header and to Startproducer, so the record and
  // the message written carry the same key.
  header.kafkakey = streamutils::GenerateRandomStringConsumer(30);

  std::string test_text;
  // Used only to name the source in the error answer: the topic in stream mode, the file path in
  // file mode.
  std::string test_source = r.Inputstream;
  if (!file_mode) {
    // The test stream has its own consumer id and partition, separate from those of the peer
    // group. The partition is passed on as it stands, even when it is -1.
    DocumentText read =
        NewestMessage(r, cluster, r.Inputstream, r.Consumeridinputstream, r.Inputstreampartition);
    if (read.ended) return read.answer;
    test_text = std::move(read.text);
  } else {
    DocumentText read = ReadDocumentFile(kName, r.Topicid, r.Fullpathtotestdata);
    if (read.ended) return read.answer;
    test_text = std::move(read.text);
    console::RequestInfo(kName + " Success reading Anomaly Test Data File=" + r.Fullpathtotestdata);
    consumefrom = Slashes(r.Fullpathtotestdata);
    test_source = consumefrom;
  }
  test_text = RestoreClosingBrace(std::move(test_text));
  RequestInfoOpen(kName + " Here is the Anomaly Test JSON=" + test_text);

  // Read as the training endpoint reads its document: a message or file that
  // ends in a line end (its "}" then stands before the restored one) still
  // counts. A test document that is no object is an error, not a clean record.
  Observations tests;
  // If the text is still empty here, tests stays empty and the check runs without test values: the
  // flags topics then count 0 transactions.
  if (!test_text.empty()) {
    const std::optional<std::string> document = LenientDocument(test_text);
    if (!document) {
      LogError(kName + " Cannot parse the Anomaly Test JSON");
      return CannotParseAnswer(test_source);
    }
    // Only the fields are used. The key found in the test document is dropped, as the record has
    // its own random key.
    tests = checkanomalymap(parseanomalyjson(*document, r.Consumeridinputstream).fields);
  }
  const peergroupanalysis::AnomalyCheck check =
      peergroupanalysis::Checkanomaly(flags, tests.numeric, tests.strings, peers.numeric, peers.strings);

  header.file_mode = file_mode;
  header.created_on = console::TimeStamp();
  header.unixtime = core::NowNanos();
  header.topicid = r.Topicid;
  // In file mode this is now the test data path; the peer group path travels separately in
  // header.peergroup.
  header.consumefrom = consumefrom;
  header.peergroup = r.Fullpathtopeergroupdata;
  header.inputstream = r.Inputstream;
  header.producedto = r.Produceto;
  header.producerid = r.Producerid;
  const std::string record = RiskRecord(header, flags, check);

  // Any Enabletls value other than 1 is passed as 0. The record is complete before this call, so
  // it cannot contain its own partition and offset.
  auto produced = kafkaproducer::Startproducer(streamutils::SplitBrokers(cluster),
                                               streamutils::getkafkasaslconfig(r.Enabletls == 1 ? 1 : 0),
                                               r.Produceto, record, header.kafkakey);
  // When the write fails the computed scores are not returned either; the caller gets an empty
  // body.
  if (!produced.err.ok()) {
    LogError(kName + ": " + produced.err.message());
    return "";
  }
  console::RequestInfo(kName + " Results written to Topic= " + r.Produceto +
                       ", Partition=" + produced.partition + ", Offset=" + produced.offset);
  // Partition and offset are known only after the write, so they are added to the answer and not
  // to the record in the topic.
  std::string answer = RiskAnswer(record, produced.partition, produced.offset);
  console::RequestInfo(kName + " Risk Results:");
  RequestLine(answer);
  return answer;
}

}  // namespace

// Runs the request and turns a std::exception from any step into a console line and an empty
// answer. Messages already sent and settings already stored by then are not undone, and other
// exception types pass through to the caller.
std::string Morayanomalypredicttarn(const AnomalyPredictRequest& request) {
  try {
    return Run(request);
  } catch (const std::exception& e) {
    console::Error(kName + " - " + e.what());
    return "";
  }
}

}  // namespace anomalyendpoints
