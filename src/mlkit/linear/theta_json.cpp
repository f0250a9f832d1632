/*
 * Turns θ into JSON text and back, reporting bad values or bad text as error results.
 */
#include "mlkit/linear/theta_json.h"

#include <cmath>

#include "core/json.h"

namespace linear {

core::Result<std::string> MarshalTheta(const std::vector<double>& theta) {
  core::json::Json array = core::json::Json::array();
  for (double value : theta) {
    // One such value fails the whole list, so no partial model is returned.
    if (!std::isfinite(value)) return core::Error("logistic model holds a parameter that is ±Inf or NaN");
    array.push_back(value);
  }
  return core::json::Marshal(array);
}

core::Result<std::vector<double>> UnmarshalTheta(std::string_view text) {
  core::json::Json parsed;
  // Turns the parser's exception into an error result, as callers expect a Result.
  try {
    parsed = core::json::Json::parse(text);
  } catch (const core::json::Json::exception& e) {
    return core::Error(std::string("logistic model is not valid JSON: ") + e.what());
  }
  if (!parsed.is_array()) return core::Error("logistic model is not a JSON array of numbers");
  // θ has at least its intercept, so an empty list cannot be a model.
  if (parsed.empty()) return core::Error("logistic model holds no parameters");
  std::vector<double> theta;
  theta.reserve(parsed.size());
  for (const core::json::Json& value : parsed) {
    if (!value.is_number()) return core::Error("logistic model is not a JSON array of numbers");
    // Whole numbers are accepted too: 2 becomes 2.0.
    theta.push_back(value.get<double>());
  }
  return theta;
}

}  // namespace linear
