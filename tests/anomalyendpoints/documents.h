// Training and test documents in the streaming platform's format, built for
// the anomaly endpoint tests.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace anomalytest {

struct Variable {
  std::string name;
  std::vector<std::string> values;
};

// One TrainingData text: the variable objects in a JSON array, as text.
inline std::string TrainingDataText(const std::vector<Variable>& variables) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const Variable& v : variables) {
    nlohmann::ordered_json object;
    object["Independentvariable"] = v.name;
    object["Values"] = v.values;
    object["rows"] = std::to_string(v.values.size());
    array.push_back(object);
  }
  return array.dump();
}

// {"RowsAlignedData":[{"Kafkakey":key,"TrainingData":"<text>"}, ...]}, one
// element per group of variables.
inline std::string Document(const std::string& key, const std::vector<std::vector<Variable>>& groups) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& group : groups) {
    nlohmann::ordered_json row;
    row["Kafkakey"] = key;
    row["TrainingData"] = TrainingDataText(group);
    rows.push_back(row);
  }
  nlohmann::ordered_json document;
  document["RowsAlignedData"] = rows;
  return document.dump();
}

// The document as one double-quoted string literal, as file mode reads it.
inline std::string QuotedLiteral(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace anomalytest
