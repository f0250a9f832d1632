// The work of the /vantapredict endpoint once its parameters are parsed:
// predicts one row with a stored model and answers a JSON document.
#pragma once

#include <cstdint>
#include <string>

namespace predict {

// Request record shared by /vantapredict and /tarnoptimize.
struct Vantapredict {
  std::string Algokey;
  std::string Inputdata;
  int Usedeploy = 0;
  int Ismin = 0;
  int Stretch = 0;
  int A1constype = 0;
  int Timeout = 0;
  int Epsilon = 0;
  std::string Fieldnames;
  int64_t Topicid = 0;
  std::string Fullpathtomodels;
  std::string Islogistic;
  std::string Mainalgo;
  std::string Identifier;
};

// Sets BUSY and returns the answer body: the prediction document, the
// family's error text, or an empty body (the console tells why). The model
// file is opened with passphrase.
std::string RunVantapredict(Vantapredict request, const std::string& passphrase);

}  // namespace predict
