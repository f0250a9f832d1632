// The work of the /movetodeploy endpoint once its parameters are parsed:
// deploys a trained model locally (mode 1) or to a remote TARN (modes 2, 3).
#pragma once

#include <string>

namespace deploy {

// Request record of /movetodeploy.
struct Movetodeploy {
  std::string Algokey;       // parameter algokey
  int Mode = 0;              // parameter mode: 1 local, 2 remote deploy folder, 3 remote models folder
  std::string Credsfile;     // parameter credsfile
  std::string Tarnrootpath;  // parameter tarnremoterootfolder
};

// Sets BUSY, deploys the key's model and record file and returns the answer
// body: "{Deploy:N}" on success, the bare copy error for mode 1,
// "{Error:<text>}" for a failed remote transfer or an unknown key
// ("{Error:Key not found}"), and an empty body for any other mode. Works in
// the current working directory (./models, ./deploy, tarn.db).
std::string Runmovetodeploy(const Movetodeploy& request);

}  // namespace deploy
