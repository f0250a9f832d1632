// Training from the CSV file built out of a MORAY document: regression or
// classification, with the stream log of the request's settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/status.h"
#include "train/regression.h"

namespace moraytraining {

// What the stream request hands to the orchestrator besides the data.
struct StreamContext {
  std::string KAFKA_CONNECT_BOOTSTRAP_SERVERS;
  std::string LOGSTREAMTOPIC;  // empty: no stream log
  std::string TARNHOST;
  int TARNPORT = 0;
  std::string folder;  // models folder, also the CSV file's folder
  int64_t enabletls = 0;
  std::string identifier;
  std::string minforecast;  // minimum accuracy in percent, as text
};

struct StartTraining {
  std::string depvar;
  std::string csvfile;
  int64_t islogistic = 0;  // non-zero: classification
  int64_t modelruns = 0;
  int64_t deploy = 0;  // 1: the model is also copied to <folder>/deploy
  int64_t topicid = -999;
  double searchtuner = 0.8;  // fraction
  std::string passphrase;    // seals the model files
  train::FamilySet families = train::FamilySet::kSpec;
  std::optional<double> maxseconds;  // the time budget; nullopt: none
  StreamContext stream;
};

struct StartedTraining {
  core::Status error;
  std::string record_json;  // the orchestrator's training record
  std::string model_file;   // the algorithm key the orchestrator returns
};

// The two orchestrators; tests may stand in their own.
using Orchestrator = std::function<train::TrainingOutcome(const train::TrainingRequest&)>;
struct Orchestrators {
  Orchestrator regression;      // doallxptraining
  Orchestrator classification;  // dotraininglogistic
};
const Orchestrators& DefaultOrchestrators();

// Writes "MORAY initiated training" to the log file, builds the Kafka client
// settings of the stream log from enabletls, creates <folder>/deploy for
// deploy 1 (a failure is only reported), and runs the orchestrator, which
// leaves storing the record in tarn.db to the caller.
StartedTraining moraystarttraining(const StartTraining& args,
                                   const Orchestrators& orchestrators = DefaultOrchestrators());

// Creates path and its missing parents (rwxrwxrwx before the umask); an
// existing folder is fine. Errors read "mkdir <path>: <reason>".
core::Status MakeFolders(const std::string& path);

}  // namespace moraytraining
