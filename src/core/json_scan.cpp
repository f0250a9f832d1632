/*
 * Finds value ends by scanning characters, without checking validity. ValueEnd picks the scan from
 * the first character, and NestingEnd leaps over strings through StringEnd.
 */
#include "core/json_scan.h"

namespace core::json {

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

std::optional<size_t> NestingEnd(std::string_view text, size_t at, std::string_view opening,
                                 std::string_view closing) {
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const std::optional<size_t> end = StringEnd(text, i);
      if (!end) return std::nullopt;
      // The loop's ++i then lands just past the closing quote, so brackets inside the string never
      // reach the depth count.
      i = *end - 1;
    } else if (opening.find(c) != std::string_view::npos) {
      ++depth;
    } else if (closing.find(c) != std::string_view::npos && --depth == 0) {
      return i + 1;
    }
  }
  return std::nullopt;
}

std::optional<size_t> ValueEnd(std::string_view text, size_t at) {
  if (at >= text.size()) return std::nullopt;
  const char first = text[at];
  if (first == '"') return StringEnd(text, at);
  if (first == '{' || first == '[') return NestingEnd(text, at, "{[", "}]");
  size_t i = at;
  while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r' &&
         text[i] != ',' && text[i] != '}' && text[i] != ']')
    ++i;
  // Nothing was consumed, as at a comma or closing bracket, so no value starts here; "12,3"
  // scanned from 0 returns 2.
  if (i == at) return std::nullopt;
  return i;
}

}  // namespace core::json
