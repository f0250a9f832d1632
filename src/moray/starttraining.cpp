/*
 * Maps the arguments of one training onto a train::TrainingRequest, runs one of two orchestrators
 * on it and passes back its record and model key. Folder creation comes before the orchestrator
 * call, so the deploy folder is normally in place when training starts. The orchestrator is called
 * synchronously, and its error goes to the caller unchanged.
 */
#include "moray/starttraining.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <limits>

#include "core/console.h"
#include "core/filelog.h"
#include "core/syserror.h"
#include "moray/request.h"
#include "stream/kafka_config.h"
#include "stream/stream_log.h"
#include "train/classification.h"

namespace moraytraining {
namespace {

// stat follows symbolic links, so a link to a folder counts; a path that cannot be examined gives
// false.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be held.
const Orchestrators& DefaultOrchestrators() {
  static const Orchestrators orchestrators{train::doallxptraining, train::dotraininglogistic};
  return orchestrators;
}

// Recurses towards the root until a folder exists, then creates on the way back: for
// "./models/deploy" with "./models" missing, "." ends the recursion, then "./models" and
// "./models/deploy" are made.
core::Status MakeFolders(const std::string& path) {
  if (path.empty() || IsFolder(path)) return core::Status::Ok();
  struct stat info {};
  // Something other than a folder holds the name; reporting ENOTDIR here is clearer than mkdir's
  // EEXIST.
  if (::stat(path.c_str(), &info) == 0) return core::Error(core::OsErrorText("mkdir " + path, ENOTDIR));
  std::string parent = std::filesystem::path(path).parent_path().string();
  if (!parent.empty() && parent != path) RETURN_IF_ERROR(MakeFolders(parent));
  if (::mkdir(path.c_str(), 0777) != 0) {
    // Saved first, because the stat inside IsFolder can overwrite errno.
    const int err = errno;
    if (IsFolder(path)) return core::Status::Ok();  // made meanwhile by someone else
    return core::Error(core::OsErrorText("mkdir " + path, err));
  }
  return core::Status::Ok();
}

StartedTraining moraystarttraining(const StartTraining& args, const Orchestrators& orchestrators) {
  writelogs::Writetarnlogs("MORAY initiated training");
  console::RequestInfo("moraystarttraining");
  streamutils::KafkaConfig config = streamutils::getkafkasaslconfig(ClampToInt(args.stream.enabletls));

  if (args.deploy == 1) {
    if (core::Status made = MakeFolders(args.stream.folder + "/deploy"); !made.ok())
      console::RequestInfo("moraystarttraining " + made.message());
  }

  train::TrainingRequest request;
  request.filename = args.csvfile;
  request.depvar = args.depvar;
  request.modelruns = args.modelruns;  // the orchestrators check its range
  request.deploy = ClampToInt(args.deploy);
  request.tarnremotepath = "";
  request.credsfile = "";
  request.searchtuner = args.searchtuner;
  request.passphrase = args.passphrase;
  request.topicid = ClampToInt(args.topicid);
  request.modelsfolder = args.stream.folder;
  request.identifier = args.stream.identifier;
  request.minaccuracy = args.stream.minforecast;
  request.register_key = false;  // Runmoraytraining does, once the result is produced
  request.families = args.families;
  request.maxseconds = args.maxseconds;
  streamutils::StreamLogContext streamlog;
  streamlog.KAFKA_CONNECT_BOOTSTRAP_SERVERS = args.stream.KAFKA_CONNECT_BOOTSTRAP_SERVERS;
  streamlog.LOGSTREAMTOPIC = args.stream.LOGSTREAMTOPIC;
  streamlog.config = config;
  streamlog.TARNHOST = args.stream.TARNHOST;
  streamlog.TARNPORT = args.stream.TARNPORT;
  // Moves streamlog away, so its fields must all be set above.
  request.streamlog = streamutils::StreamLogSink{std::move(streamlog)};

  const Orchestrator& orchestrator = args.islogistic != 0 ? orchestrators.classification : orchestrators.regression;
  train::TrainingOutcome outcome = orchestrator(request);
  StartedTraining started;
  started.error = outcome.error;
  // After a failure both texts stay empty, so callers check error first.
  if (outcome.error.ok()) {
    started.record_json = outcome.text;
    started.model_file = outcome.algokey;
  }
  return started;
}

}  // namespace moraytraining
