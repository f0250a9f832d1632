/*
 * Scans text for members one at a time instead of parsing it whole, which is what lets cut-off and
 * joined objects through. The core::json scanners find where each name and value ends, ParseSlice
 * parses just that slice, and a sorted map gathers the results. ToOrdered then copies them into
 * the returned object.
 */
#include "stream/lenient_object.h"

#include <map>
#include <optional>
#include <string>

#include "core/json_depth.h"
#include "core/json_scan.h"

namespace streamutils {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// May return text.size(), so callers check the bound before indexing.
size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// Members of nested objects in key order, like the top level.
core::json::Json ToOrdered(const nlohmann::json& value) {
  if (value.is_object()) {
    core::json::Json out = core::json::Json::object();
    // nlohmann::json iterates object members in ascending key order, so they are inserted in that
    // order.
    for (const auto& [key, member] : value.items()) out[key] = ToOrdered(member);
    return out;
  }
  if (value.is_array()) {
    core::json::Json out = core::json::Json::array();
    for (const auto& element : value) out.push_back(ToOrdered(element));
    return out;
  }
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return value.get<int64_t>();
    // The parser stores non-negative integers as unsigned; a separate case keeps values above the
    // int64_t maximum, such as 18446744073709551615, exact.
    case nlohmann::json::value_t::number_unsigned:
      return value.get<uint64_t>();
    case nlohmann::json::value_t::number_float:
      return value.get<double>();
    default:
      return nullptr;
  }
}

std::optional<nlohmann::json> ParseSlice(std::string_view slice) {
  // With exceptions off, malformed input comes back as a discarded value, which becomes nullopt.
  nlohmann::json value =
      nlohmann::json::parse(slice.begin(), slice.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

core::Result<core::json::Json> ReadLenientObject(std::string_view text) {
  size_t at = SkipBlanks(text, 0);
  if (at >= text.size() || text[at] != '{') return core::Error("not a JSON object");
  ++at;

  std::map<std::string, nlohmann::json> members;
  // For {"a":1,{"b":2,"a":3, the first pass stores a=1, the search for a quote skips the comma and
  // second brace, and b=2 and a=3 follow, giving {"a":3,"b":2}.
  while (true) {
    while (at < text.size() && text[at] != '"') ++at;
    if (at >= text.size()) break;
    auto name_end = core::json::StringEnd(text, at);
    if (!name_end) break;
    // The slice includes both quotes, so parsing it also decodes escapes in the name.
    auto name = ParseSlice(text.substr(at, *name_end - at));
    if (!name || !name->is_string()) break;
    at = SkipBlanks(text, *name_end);
    if (at >= text.size() || text[at] != ':') break;
    at = SkipBlanks(text, at + 1);
    auto value_end = core::json::ValueEnd(text, at);
    if (!value_end) break;
    // The members are read and rewritten by recursion: one too deep is refused
    // before it is parsed, and with it the whole text.
    if (!core::json::NestsWithin(text.substr(at, *value_end - at), core::json::kMaxNestingDepth - 1)) {
      // The value was allowed one level less than the maximum because the enclosing object takes
      // up one.
      return core::Error("member " + name->get<std::string>().substr(0, 64) + " nested deeper than " +
                         std::to_string(core::json::kMaxNestingDepth) + " levels");
    }
    auto value = ParseSlice(text.substr(at, *value_end - at));
    if (!value) break;
    members[name->get<std::string>()] = std::move(*value);
    // Resuming after the whole value keeps quotes inside it from being taken for member names.
    at = *value_end;
  }

  core::json::Json object = core::json::Json::object();
  for (const auto& [name, value] : members) object[name] = ToOrdered(value);
  return object;
}

}  // namespace streamutils
