/*
 * Reads numbers from text all or nothing, maps ASCII case and rounds decimals. The two OrZero
 * readers and IsNumber share the same parsers, so a text that IsNumber refuses reads as 0 in both.
 */
#include "anomaly/textform.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace textform {
namespace {

std::string_view WithoutPlus(std::string_view text) {
  // from_chars accepts a minus sign but no plus, so a leading plus has to go first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return text;
}

std::optional<double> ParseReal(std::string_view text) {
  text = WithoutPlus(text);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character it cannot use, so the end test is
  // what refuses "12abc".
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<long long> ParseInteger(std::string_view text) {
  text = WithoutPlus(text);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

double RealOrZero(std::string_view text) { return ParseReal(text).value_or(0); }

long long IntegerOrZero(std::string_view text) { return ParseInteger(text).value_or(0); }

bool IsNumber(std::string_view text) { return ParseInteger(text) || ParseReal(text); }

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

double ToFixed(double value, int precision) {
  const double scale = std::pow(10.0, precision);
  const double scaled = value * scale;
  // The half takes the sign of the value before truncation: 1.25 at precision 1 goes 12.5, 13.0,
  // 1.3, and -2.5 at precision 0 gives -3.
  return std::trunc(scaled + std::copysign(0.5, scaled)) / scale;
}

}  // namespace textform
