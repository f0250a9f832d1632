// JSON out. Documents are built as nlohmann::ordered_json (members keep the
// order they were added in) and written here in the service's own form:
// numbers as FormatJsonNumber, <, > and & escaped as \u003c, \u003e, \u0026,
// invalid UTF-8 replaced by U+FFFD, compact or indented (one indent unit per
// level, a blank after each colon).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace core::json {

using Json = nlohmann::ordered_json;

std::string Marshal(const Json& value);
// Indented form: prefix before every line but the first, indent per level.
std::string MarshalIndent(const Json& value, const std::string& prefix = "", const std::string& indent = " ");
// A JSON string literal of text, with the escapes above.
std::string Quote(const std::string& text);

// An object of plain members written as it is built, in the indented form of
// MarshalIndent (no prefix, one blank per level): the same text as the
// document of the same members, without building the document.
class IndentedObject {
 public:
  IndentedObject& Text(const char* key, const std::string& value);
  IndentedObject& Number(const char* key, double value);  // as a double member
  // A number already written by FormatJsonNumber, for values that recur.
  IndentedObject& WrittenNumber(const char* key, std::string_view number);
  IndentedObject& Integer(const char* key, int64_t value);
  std::string Finish() &&;

 private:
  void Key(const char* key);
  std::string out_;
};

}  // namespace core::json
