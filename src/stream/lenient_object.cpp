#include "stream/lenient_object.h"

#include <map>
#include <optional>
#include <string>

#include "core/json_depth.h"

namespace streamutils {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// End of the string literal starting at text[at] == '"' (one past the closing
// quote), or nullopt when it is not closed.
std::optional<size_t> StringEnd(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::nullopt;
}

// End of the JSON value starting at text[at], found by its shape only; the
// parser checks it afterwards.
std::optional<size_t> ValueEnd(std::string_view text, size_t at) {
  if (at >= text.size()) return std::nullopt;
  char first = text[at];
  if (first == '"') return StringEnd(text, at);
  if (first == '{' || first == '[') {
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        auto end = StringEnd(text, i);
        if (!end) return std::nullopt;
        i = *end - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return std::nullopt;
  }
  size_t i = at;
  while (i < text.size() && !IsBlank(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
  if (i == at) return std::nullopt;
  return i;
}

// Members of nested objects in key order, like the top level.
core::json::Json ToOrdered(const nlohmann::json& value) {
  if (value.is_object()) {
    core::json::Json out = core::json::Json::object();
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
    case nlohmann::json::value_t::number_unsigned:
      return value.get<uint64_t>();
    case nlohmann::json::value_t::number_float:
      return value.get<double>();
    default:
      return nullptr;
  }
}

std::optional<nlohmann::json> ParseSlice(std::string_view slice) {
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
  while (true) {
    while (at < text.size() && text[at] != '"') ++at;
    if (at >= text.size()) break;
    auto name_end = StringEnd(text, at);
    if (!name_end) break;
    auto name = ParseSlice(text.substr(at, *name_end - at));
    if (!name || !name->is_string()) break;
    at = SkipBlanks(text, *name_end);
    if (at >= text.size() || text[at] != ':') break;
    at = SkipBlanks(text, at + 1);
    auto value_end = ValueEnd(text, at);
    if (!value_end) break;
    // The members are read and rewritten by recursion: one too deep is refused
    // before it is parsed, and with it the whole text.
    if (!core::json::NestsWithin(text.substr(at, *value_end - at), core::json::kMaxNestingDepth - 1)) {
      return core::Error("member " + name->get<std::string>().substr(0, 64) + " nested deeper than " +
                         std::to_string(core::json::kMaxNestingDepth) + " levels");
    }
    auto value = ParseSlice(text.substr(at, *value_end - at));
    if (!value) break;
    members[name->get<std::string>()] = std::move(*value);
    at = *value_end;
  }

  core::json::Json object = core::json::Json::object();
  for (const auto& [name, value] : members) object[name] = ToOrdered(value);
  return object;
}

}  // namespace streamutils
