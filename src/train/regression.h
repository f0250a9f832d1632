// Regression training: the model families compete on one split of a CSV file;
// the most accurate model wins and its record, statistics and test results are
// stored (and deployed when asked).
#pragma once

#include <optional>
#include <string>

#include "core/log_sink.h"
#include "core/status.h"
#include "train/family_set.h"

namespace train {

struct TrainingRequest {
  std::string filename;        // CSV path
  std::string depvar;          // column to predict
  int64_t modelruns = 25;      // configurations each family tries (checked: 1 ... 10 000)
  int deploy = 0;              // 0 keep, 1 local deploy folder, 2 remote deploy folder, 3 remote models folder
  std::string tarnremotepath;  // TARN root on the remote machine (modes 2, 3)
  std::string credsfile;       // SFTP credentials file (modes 2, 3)
  double searchtuner = 0.8;    // model search tuner as a fraction
  core::LogSink streamlog;  // selected console lines also go here; empty: nowhere
  int topicid = -999;
  std::string modelsfolder = "./models";
  std::string identifier;
  std::string minaccuracy;  // percent, as text; not a number counts as 0
  std::string passphrase;   // seals and opens the model files
  // Stores the record in tarn.db under the key; stream training stores it
  // itself once its result has been produced.
  bool register_key = true;
  FamilySet families = FamilySet::kSpec;  // the competition to run
  // Seconds from the training's start after which no family starts another
  // candidate (train/time_budget.h); nullopt: no budget.
  std::optional<double> maxseconds;
};

struct TrainingOutcome {
  core::Status error;
  std::string text;  // the record JSON, or the short failure text
  std::string algokey;
  std::string model_name;
};

TrainingOutcome Runallxp(const TrainingRequest& request);

// Runallxp for the endpoints: on failure prints the ERROR line and returns the
// error with empty texts.
TrainingOutcome doallxptraining(const TrainingRequest& request);

}  // namespace train
