/*
 * Rebuilds the numeric and string peer lists from a stored record. The prediction flags, not the
 * record, decide which topics are looked up and as which type, so groups without a matching flag
 * are ignored.
 */
#include "anomalyendpoints/peers.h"

#include "anomaly/textform.h"
#include "core/console.h"
#include "core/jsonpath.h"

namespace anomalyendpoints {
namespace {

using core::json::Json;

// A missing member and one that is not an array both give nullopt, so the caller handles one case.
std::optional<Json> ArrayAt(const Json& document, const std::string& group, const std::string& topic) {
  auto found = core::jsonpath::Get(document, group + "." + core::jsonpath::Escape(topic));
  if (!found || !found->is_array()) return std::nullopt;
  return found;
}

// Numbers stored as text are accepted too; values of other types count as 0, so the list keeps its
// length.
double AsReal(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return textform::RealOrZero(value.get<std::string>());
  return 0;
}

std::string AsText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : core::json::Marshal(value);
}

}  // namespace

JsonPeers parsejsonpeers(std::string_view record, const peergroupanalysis::Flags& flags) {
  console::RequestInfo("parsejsonpeers");
  JsonPeers peers;
  auto parsed = core::jsonpath::ParseLenient(record);
  // A record that cannot be parsed becomes an empty object, so the loop still runs and gives each
  // typed topic an empty list.
  const Json document = parsed.ok() ? *parsed : Json::object();
  for (const auto& [topic, list] : flags) {
    if (list.empty() || topic == "Grand" || topic == "Grandscore") continue;
    const std::string type = textform::Lower(list[0]);
    if (type == "numeric") {
      // Indexing creates the entry before the lookup, which is what leaves an empty list when no
      // array is found.
      std::vector<double>& values = peers.numeric[topic];
      if (auto array = ArrayAt(document, "numericstreams", topic))
        for (const Json& value : *array) values.push_back(AsReal(value));
    } else if (type == "string") {
      std::vector<std::string>& values = peers.strings[topic];
      if (auto array = ArrayAt(document, "stringstreams", topic))
        for (const Json& value : *array) values.push_back(AsText(value));
    }
  }
  return peers;
}

}  // namespace anomalyendpoints
