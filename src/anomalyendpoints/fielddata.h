// Field data of the platform's training documents, shared by both anomaly
// endpoints. Only two paths of a document are read:
//  - "RowsAlignedData.#.Kafkakey": the key of the data;
//  - "RowsAlignedData.#.TrainingData": texts that, without their first and
//    last characters, are sequences of variable objects, of which only
//    "Independentvariable" (the field name) and "Values" are used.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "anomaly/peergroups.h"
#include "core/json.h"
#include "core/status.h"

namespace anomalyendpoints {

// Field name to its values, each as text.
using FieldMap = std::map<std::string, std::vector<std::string>>;

struct FieldData {
  core::Status err;  // always ok: a document that cannot be read gives no fields
  FieldMap fields;
  int count = 0;         // number of distinct field names
  std::string kafkakey;  // the key of the data
};

// The variable objects of one TrainingData text: its first and last
// characters are dropped and the rest is read as JSON objects separated by
// commas or white space; pieces that are not JSON objects are skipped.
std::vector<core::json::Json> VariableObjects(std::string_view training_data);

// The key of the data: the text of "RowsAlignedData.#.Kafkakey" with its
// first two and last two characters removed when it begins with `["` (so a
// one-element array gives the bare key); empty when the path leads nowhere.
std::string DataKafkakey(const core::json::Json& document);

// Field data of a document: for each field name, the values of the first
// variable object of that name in each TrainingData text, a later text
// replacing the values of an earlier one. Prints the debug line
// "parseanomalyjson"; a document that is not JSON gives no fields (with a
// WARN line). consumerid only identifies the caller.
FieldData parseanomalyjson(std::string_view json, const std::string& consumerid);

struct Observations {
  peergroupanalysis::NumericValues numeric;
  peergroupanalysis::StringValues strings;
};

// Splits field data: a field with a value that is neither an integer nor a
// real number is a string field and keeps its texts; any other field
// (including one without values) is numeric.
Observations checkanomalymap(const FieldMap& fields);

}  // namespace anomalyendpoints
