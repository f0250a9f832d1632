// The family's parameter file, models folder + "/" + model name + "_.param",
// not sealed:
//
//   mape,<stored accuracy as %.3f>\n
//   <fit-parameter text of the stored configuration, no line end>
#pragma once

#include <string>

#include "core/status.h"
#include "families/gradientboost/fit_cmd.h"

namespace gradientboost {

struct StoredParamsGB {
  core::Status error;  // set when there is no readable file: no earlier training
  double accuracy = -1;    // -9999999999 when the file exists but its configuration cannot be used
  fitCmd config;
};

// Reads the parameter file of model name pkey. A file that cannot be opened
// gives its error, accuracy -1 and an empty configuration. A configuration
// text that is not a JSON object (also an empty one, as after a final line
// end), or a first line without a second field, prints an ERROR line and
// gives accuracy -9999999999. Otherwise the tunable values are read (each
// from its text form; an unreadable one is 0) and every fixed value is set.
StoredParamsGB readparamsGB(const std::string& pkey, const std::string& models_folder);

// Writes "mape,%.3f\n" and params (replaced atomically; a new file gets 0666
// less the file-creation mask).
core::Status storeparamsGB(const std::string& params, const std::string& pkey, double mape,
                           const std::string& models_folder);

// models_folder + "/" + pkey + "_.param".
std::string ParamFilePathGB(const std::string& pkey, const std::string& models_folder);

}  // namespace gradientboost
