// The work of the /training endpoint once its parameters are parsed.
#pragma once

#include <string>

namespace train {

// Request record of /training.
struct Training {
  std::string Filename;
  std::string Depvar;
  int Modelruns = 25;
  int Classify = 0;
  int Deploy = 0;
  std::string Tarnremotepath;
  std::string Credsfile;
  int modelsearchtuner = 80;
  std::string Families;  // "spec", "all" or empty (the service's TARNFAMILIES)
  std::string Maxseconds;  // the time budget in seconds, or empty (the service's TARNMAXSECONDS)
};

// {"Filename":...,"Depvar":...,"Modelruns":..,"Classify":..,"Deploy":..,
//  "Tarnremotepath":...,"Credsfile":...} and a line end (no tuner).
std::string TrainingEcho(const Training& request);

// Sets BUSY, trains, and returns the answer after the echo line: the record
// JSON, or "{Error: <text>}". A csvfile that can name no key and a deploy
// value that names no mode, a families value other than spec and all, and a
// maxseconds value that is not a number of seconds are refused before
// anything is read or written.
std::string RunTraining(const Training& request);

}  // namespace train
