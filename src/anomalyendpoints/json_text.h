// Small pieces of hand-written JSON text. The two anomaly records are written
// member by member because their exact spacing is part of their format.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace anomalyendpoints::jsontext {

// A JSON string literal (the service's escapes).
std::string String(const std::string& text);
// A JSON number; a value that is not finite is written as 0 so that a record
// never stops being JSON.
std::string Number(double value);
// "\"name\":value".
std::string Member(const std::string& name, const std::string& value_json);

std::string NumberArray(const std::vector<double>& values);
std::string StringArray(const std::vector<std::string>& values);

// "{" members joined by "," "}".
std::string Object(const std::vector<std::string>& members);

// True when text is a number in JSON's own grammar.
bool IsJsonNumber(std::string_view text);

// The record text without its final character, followed by the members and
// a closing brace: how answers extend a produced record.
std::string ExtendRecord(const std::string& record, const std::vector<std::string>& members);

}  // namespace anomalyendpoints::jsontext
