/*
 * Builds JSON text by joining pieces that are already JSON, and checks whether a text is a JSON
 * number. Names and string values are quoted here, while member values and whole members are
 * inserted unchanged, so the caller must pass valid JSON for those.
 */
#include "anomalyendpoints/json_text.h"

#include <cmath>

#include "core/json.h"
#include "core/numtext.h"

namespace anomalyendpoints::jsontext {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string String(const std::string& text) { return core::json::Quote(text); }

std::string Number(double value) { return core::FormatJsonNumber(std::isfinite(value) ? value : 0.0); }

std::string Member(const std::string& name, const std::string& value_json) {
  return String(name) + ":" + value_json;
}

std::string NumberArray(const std::vector<double>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += Number(values[i]);
  }
  return out + "]";
}

std::string StringArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += String(values[i]);
  }
  return out + "]";
}

std::string Object(const std::vector<std::string>& members) {
  std::string out = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += ',';
    out += members[i];
  }
  return out + "}";
}

bool IsJsonNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size()) return false;
  // A leading zero must stand alone before the point or exponent. For "007" the scan stops at
  // index 1 and the final length test refuses it.
  if (text[i] == '0') {
    ++i;
  } else if (IsDigit(text[i])) {
    while (i < text.size() && IsDigit(text[i])) ++i;
  } else {
    return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    // A point needs a digit after it, so "1." is refused, as is ".5" earlier for having no digit
    // before the point.
    if (i >= text.size() || !IsDigit(text[i])) return false;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || !IsDigit(text[i])) return false;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  // Trailing characters of any kind, including spaces, make the text no number.
  return i == text.size();
}

std::string ExtendRecord(const std::string& record, const std::vector<std::string>& members) {
  // Only the last character is cut, so the record must end exactly with its brace, without a line
  // end. {"a":1} with the member "b":2 becomes {"a":1,"b":2}.
  std::string out = record.empty() ? std::string("{") : record.substr(0, record.size() - 1);
  for (const std::string& member : members) out += "," + member;
  return out + "}";
}

}  // namespace anomalyendpoints::jsontext
