/*
 * Turns a coefficient vector into a JSON object and back. Both directions check each value and
 * return an error instead of letting an exception out.
 */
#include "families/ridgereg/vector_json.h"

#include <fmt/printf.h>

#include <cmath>

#include "core/json.h"

namespace ridgereg {

core::Result<std::string> MarshalText(const std::vector<double>& coefficients) {
  for (size_t i = 0; i < coefficients.size(); ++i) {
    // Checked before the document is built; the position in the message counts from 1.
    if (!std::isfinite(coefficients[i])) {
      return core::Error(fmt::sprintf("coefficient %d is not a finite number", i + 1));
    }
  }
  core::json::Json doc = core::json::Json::object();
  doc["rows"] = coefficients.size();
  doc["data"] = coefficients;
  return core::json::Marshal(doc);
}

core::Result<std::vector<double>> UnmarshalText(const std::string& text) {
  core::json::Json doc;
  // The parser throws on malformed text, so the exception is turned into an error here.
  try {
    doc = core::json::Json::parse(text);
  } catch (const std::exception& e) {
    return core::Error(std::string("not a JSON document: ") + e.what());
  }
  if (!doc.is_object()) return core::Error("not a JSON object");
  const auto data = doc.find("data");
  if (data == doc.end() || !data->is_array()) return core::Error("\"data\" is not a list");
  std::vector<double> coefficients;
  coefficients.reserve(data->size());
  for (const auto& item : *data) {
    // Whole numbers pass as well: 3 is read as 3.0, while "3" in quotes is refused.
    if (!item.is_number()) return core::Error("\"data\" holds a value that is not a number");
    coefficients.push_back(item.get<double>());
  }
  return coefficients;
}

}  // namespace ridgereg
