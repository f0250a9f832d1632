// The work of the /tarnoptimize endpoint once its parameters are parsed.
#pragma once

#include <string>

#include "optimize/scorer.h"
#include "predict/vantapredict.h"

namespace tarnoptimize {

// The request record with the endpoint's defaults: ismin 1, a1constype 1,
// timeout 120, epsilon 10, topicid -999, models folder "./models", every other
// field empty or 0. Parameters map onto it as algokey -> Algokey,
// constraints -> Inputdata, ismin -> Ismin, stretchbounds -> Stretch,
// a1constype -> A1constype, timeout -> Timeout, usedeploy -> Usedeploy,
// epsilon -> Epsilon, topicid -> Topicid, fullpathtomodels -> Fullpathtomodels,
// identifier -> Identifier.
predict::Vantapredict OptimizerRequestDefaults();

// Logs the start, decodes a constraint list sent with "%2C", answers
// {"ERROR":"Must enter algokey and inputdata"} when the key or the constraint
// list is empty, else sets BUSY, runs the optimisation, sends its summary (or
// error line) to the stream log and returns the answer body. tarnhost is the
// Host the request came to. factory predicts the candidates (in service:
// DispatchPredictorFactory with the service's passphrase); passphrase opens a
// model's preparation file.
std::string tarnoptimizer(predict::Vantapredict request, const std::string& tarnhost,
                          const PredictorFactory& factory, const std::string& passphrase = {});

}  // namespace tarnoptimize
