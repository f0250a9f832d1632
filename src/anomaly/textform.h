// Default text forms of the values the peer-group analysis prints, and the
// lenient number reading of flag values.
//  - lists: "[a b c]" with numbers in core::FormatV form;
//  - maps: "map[key:value key2:value2]" in key order.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/numtext.h"

namespace textform {

inline std::string Text(const std::string& value) { return value; }
inline std::string Text(double value) { return core::FormatV(value); }
inline std::string Text(int value) { return std::to_string(value); }

template <typename T>
std::string Text(const std::vector<T>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ' ';
    out += Text(values[i]);
  }
  return out + "]";
}

template <typename T>
std::string Text(const std::map<std::string, T>& values) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [key, value] : values) {
    if (!first) out += ' ';
    first = false;
    out += key + ":" + Text(value);
  }
  return out + "]";
}

// A finite real number; anything else (including "inf", "nan") gives 0.
double RealOrZero(std::string_view text);
// A decimal integer ("5", "-3", "+2"); anything else gives 0.
long long IntegerOrZero(std::string_view text);
// True when text is a decimal integer or a finite real number.
bool IsNumber(std::string_view text);

// ASCII case mapping; other bytes are kept.
std::string Upper(std::string_view text);
std::string Lower(std::string_view text);

// Rounds to the given number of decimals, halves away from zero.
double ToFixed(double value, int precision);

}  // namespace textform
