/*
 * Turns a document into lists of values per field, then sorts the fields into numeric and string
 * observations. parseanomalyjson reads the document, cuts every TrainingData text into variable
 * objects, gathers the distinct names and then picks the values for each name; its field map is
 * what checkanomalymap takes. Unreadable pieces reduce the result instead of raising an error.
 */
#include "anomalyendpoints/fielddata.h"

#include <optional>
#include <set>

#include "anomaly/textform.h"
#include "core/console.h"
#include "core/json_depth.h"
#include "core/json_scan.h"
#include "core/jsonpath.h"

namespace anomalyendpoints {
namespace {

using core::json::Json;

// A value as text: strings as they are, anything else in compact JSON.
std::string AsText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : core::json::Marshal(value);
}

// A missing or null "Values" gives an empty list, and a single value gives a list of one. A null
// inside an array is not skipped but kept as its JSON text.
std::vector<std::string> ValuesOf(const Json& object) {
  std::vector<std::string> values;
  auto found = object.find("Values");
  if (found == object.end() || found->is_null()) return values;
  if (!found->is_array()) {
    values.push_back(AsText(*found));
    return values;
  }
  for (const Json& value : *found) values.push_back(AsText(value));
  return values;
}

// A name that is not a string is used as its JSON text, so 7 and "7" name the same field.
std::optional<std::string> NameOf(const Json& object) {
  auto found = object.find("Independentvariable");
  if (found == object.end() || found->is_null()) return std::nullopt;
  return AsText(*found);
}

// The TrainingData texts of the document, in array order.
std::vector<std::string> TrainingDataTexts(const Json& document) {
  std::vector<std::string> texts;
  auto found = core::jsonpath::Get(document, "RowsAlignedData.#.TrainingData");
  if (!found || !found->is_array()) return texts;
  for (const Json& element : *found) texts.push_back(AsText(element));
  return texts;
}

}  // namespace

std::vector<Json> VariableObjects(std::string_view training_data) {
  std::vector<Json> objects;
  // Without this check the unsigned size() - 2 below would wrap around for a shorter text.
  if (training_data.size() < 2) return objects;
  const std::string_view text = training_data.substr(1, training_data.size() - 2);
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '{') {
      ++at;  // separators, and anything else that does not start an object
      continue;
    }
    auto end = core::json::NestingEnd(text, at, "{", "}");
    // No end was found for this brace, so the rest of the text is dropped; objects read before it
    // are kept.
    if (!end) break;
    const std::string_view slice = text.substr(at, *end - at);
    // An object nested too deep for the readers is left out like one that does not read.
    if (core::json::NestsWithin(slice)) {
      Json object = Json::parse(slice, nullptr, /*allow_exceptions=*/false);
      if (object.is_object()) objects.push_back(std::move(object));
    }
    // Moves past the whole object even when it was left out, so objects nested inside it are never
    // taken as variable objects.
    at = *end;
  }
  return objects;
}

std::string DataKafkakey(const Json& document) {
  auto found = core::jsonpath::Get(document, "RowsAlignedData.#.Kafkakey");
  if (!found) return "";
  // The usual case, one key: the key itself (not its escaped JSON form).
  if (found->is_array() && found->size() == 1 && (*found)[0].is_string())
    return (*found)[0].get<std::string>();
  std::string text = core::json::Marshal(*found);
  // With two keys, ["k1","k2"] becomes k1","k2: only the outer brackets and quotes go. The size
  // check keeps the length from going below zero.
  if (text.size() >= 4 && text.compare(0, 2, "[\"") == 0) text = text.substr(2, text.size() - 4);
  return text;
}

FieldData parseanomalyjson(std::string_view json, const std::string& consumerid) {
  (void)consumerid;
  console::RequestInfo("parseanomalyjson");
  FieldData data;
  auto document = core::jsonpath::ParseLenient(json);
  if (!document.ok()) {
    if (!json.empty()) console::Warn("parseanomalyjson Cannot parse JSON - " + document.message());
    return data;
  }
  data.kafkakey = DataKafkakey(*document);

  std::vector<std::vector<Json>> texts;
  for (const std::string& text : TrainingDataTexts(*document)) texts.push_back(VariableObjects(text));

  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& objects : texts)
    for (const Json& object : objects)
      if (auto name = NameOf(object); name && seen.insert(*name).second) names.push_back(*name);

  for (const auto& objects : texts) {
    for (const std::string& name : names) {
      for (const Json& object : objects) {
        // The first match in a text wins and a later text overwrites it: amount [1] and amount [2]
        // in one text, then amount [9] in the next, give [9]. A text without the name leaves the
        // earlier values alone.
        if (NameOf(object) == name) {
          data.fields[name] = ValuesOf(object);
          break;
        }
      }
    }
  }
  data.count = static_cast<int>(names.size());
  return data;
}

Observations checkanomalymap(const FieldMap& fields) {
  Observations out;
  for (const auto& [field, values] : fields) {
    bool is_string = false;
    for (const std::string& value : values) {
      // One such value decides for the whole field: "1", "2", "x" is stored as three strings.
      if (!textform::IsNumber(value)) {
        is_string = true;
        break;
      }
    }
    if (is_string) {
      out.strings[field] = values;
      continue;
    }
    // Creates the entry even when there are no values, so an empty field still appears as numeric.
    std::vector<double>& numbers = out.numeric[field];
    for (const std::string& value : values) numbers.push_back(textform::RealOrZero(value));
  }
  return out;
}

}  // namespace anomalyendpoints
