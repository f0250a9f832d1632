// The family's parameter file, models folder + "/" + model name + "_.param",
// not sealed:
//
//   mape,<stored accuracy as %.3f>\n
//   <the estimator configuration as compact JSON, no line end>
//
// The JSON members are the configuration's field names in field order;
// "LossMetric" and "RNG" are always null (the loss is MSE on reading) and
// "EvalMetric" is null unless the configuration carries one.
#pragma once

#include <string>

#include "core/json.h"
#include "core/status.h"
#include "gpestimator/gp_config.h"

namespace symreg {

struct StoredParams {
  double accuracy = -1;
  GPConfig config;
};

// Reads the parameter file of model name pkey in models_folder. Fails (nothing
// printed) when the file cannot be read or its first line has no second
// field; prints an ERROR line and fails with "Error: Empty model parameters"
// when nothing follows the last line end, or with "Error: Unreadable model
// parameters" when that text is not a JSON object. A second field that is not
// a number reads as 0; members that do not decode keep their zero values.
// The loss metric read is always MSE.
core::Result<StoredParams> readparams(const std::string& pkey, const std::string& models_folder);

// Writes the parameter file (replaced atomically; a new file gets 0666 less
// the file-creation mask). Fails on a configuration value JSON cannot hold
// (NaN, infinity) or a file error.
core::Status storeparams(const GPConfig& params, const std::string& pkey, double mape,
                         const std::string& models_folder);

// The configuration's JSON member list, and its lenient reading.
core::Result<core::json::Json> ConfigToJson(const GPConfig& config);
GPConfig ConfigFromJson(const core::json::Json& json);

// models_folder + "/" + pkey + "_.param".
std::string ParamFilePath(const std::string& pkey, const std::string& models_folder);

}  // namespace symreg
