// The coefficients of a stored linear model, named by the inputs: the
// gradient-descent family's (intercept first, per unit of each input, with
// the scaling the model holds), the least-squares family's (intercept first)
// and the ridge family's (no intercept). Other families answer an error.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/status.h"

namespace opsview {

// How the gradient-descent model holds one input: a weight on the input
// scaled to (x - mean) / range.
struct ScaledInput {
  std::string name;
  double weight = 0;
  double mean = 0;
  double range = 0;
};

struct NamedCoefficients {
  std::string family;  // "gradient descent", "least squares" or "ridge"
  std::vector<std::pair<std::string, double>> values;  // name, coefficient
  // The gradient-descent model only: its own weights, on scaled inputs.
  double scaled_intercept = 0;
  std::vector<ScaledInput> scaling;
};

// Opens the model file of the record's winner ("Algo") in folder with the
// passphrase. inputs names the model's inputs in order (opsview/input_names.h).
core::Result<NamedCoefficients> ReadCoefficients(const std::string& folder, const std::string& model_name,
                                                 const std::vector<std::string>& inputs,
                                                 const std::string& passphrase);

}  // namespace opsview
