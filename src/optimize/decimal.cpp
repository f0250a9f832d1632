#include "optimize/decimal.h"

#include <charconv>
#include <cmath>

#include <fmt/printf.h>

namespace tarnoptimize {

bool ParseDecimal(std::string_view text, double* value) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  double parsed = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

double DecimalOrZero(std::string_view text) {
  double value = 0;
  return ParseDecimal(text, &value) ? value : 0;
}

std::vector<std::string> SplitText(std::string_view text, char sep) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string ThreeDecimals(double value) {
  // Same digits as "%.3f" (both round the exact binary value), without
  // parsing a format for each of the many candidate values.
  if (!std::isfinite(value)) return fmt::sprintf("%.3f", value);
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (ec != std::errc()) return fmt::sprintf("%.3f", value);
  return std::string(buffer, end);
}

}  // namespace tarnoptimize
