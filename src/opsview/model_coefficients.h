// The coefficients of a stored linear model, named by the inputs: the
// least-squares family's (intercept first) and the ridge family's (no
// intercept). Other families answer "not available".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/status.h"

namespace opsview {

struct NamedCoefficients {
  std::string family;                                  // "least squares" or "ridge"
  std::vector<std::pair<std::string, double>> values;  // name, coefficient
};

// Opens the model file of the record's winner ("Algo") in folder with the
// passphrase. fieldnames is the record's "Fieldnames" (the row label column
// first, then the inputs).
core::Result<NamedCoefficients> ReadCoefficients(const std::string& folder, const std::string& model_name,
                                                 const std::string& fieldnames,
                                                 const std::string& passphrase);

}  // namespace opsview
