#include "optimize/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/printf.h>

namespace tarnoptimize {
namespace {

// Within these magnitudes value * 1000, its rounding error and the nearest
// whole number of thousandths are all exact doubles; values below the lower
// one round to zero thousandths.
constexpr double kSmallestRounded = 0.0004;
constexpr double kLargestRounded = 1e12;

// The whole thousandths nearest to |value|, ties to even, as "%.3f" rounds
// the exact binary value; false outside the magnitudes above (and for values
// that are not finite).
bool NearestThousandths(double value, int64_t* thousandths) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < kLargestRounded)) return false;
  if (magnitude < kSmallestRounded) {
    *thousandths = 0;
    return true;
  }
  const double scaled = magnitude * 1000;
  // magnitude * 1000 == scaled + error exactly.
  const double error = std::fma(magnitude, 1000, -scaled);
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  // fraction and 0.5 are whole multiples of scaled's last place, and error is
  // at most half of it: only an exact half needs error to decide.
  int64_t nearest = static_cast<int64_t>(whole);
  if (fraction > 0.5 || (fraction == 0.5 && (error > 0 || (error == 0 && nearest % 2 == 1)))) ++nearest;
  *thousandths = nearest;
  return true;
}

// "%.3f" of a finite value by the library, for magnitudes outside those above.
size_t PrintedThreeDecimals(double value, char* buffer, size_t size) {
  auto [end, ec] = std::to_chars(buffer, buffer + size, value, std::chars_format::fixed, 3);
  if (ec != std::errc()) return 0;
  return static_cast<size_t>(end - buffer);
}

}  // namespace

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
  std::string text;
  AppendThreeDecimals(value, &text);
  return text;
}

void AppendThreeDecimals(double value, std::string* out) {
  int64_t thousandths = 0;
  if (NearestThousandths(value, &thousandths)) {
    char text[32];
    char* end = text;
    if (std::signbit(value)) *end++ = '-';
    end = std::to_chars(end, text + sizeof text, thousandths / 1000).ptr;
    const int decimals = static_cast<int>(thousandths % 1000);
    *end++ = '.';
    *end++ = static_cast<char>('0' + decimals / 100);
    *end++ = static_cast<char>('0' + decimals / 10 % 10);
    *end++ = static_cast<char>('0' + decimals % 10);
    out->append(text, end);
    return;
  }
  if (std::isfinite(value)) {
    char buffer[400];  // the longest double has 309 whole digits
    if (const size_t length = PrintedThreeDecimals(value, buffer, sizeof buffer); length > 0) {
      out->append(buffer, length);
      return;
    }
  }
  *out += fmt::sprintf("%.3f", value);
}

double ThreeDecimalsValue(double value) {
  int64_t thousandths = 0;
  // The nearest double to thousandths / 1000, as reading its text gives.
  if (NearestThousandths(value, &thousandths)) {
    return std::copysign(static_cast<double>(thousandths) / 1000, value);
  }
  if (!std::isfinite(value)) return 0;
  char buffer[400];
  const size_t length = PrintedThreeDecimals(value, buffer, sizeof buffer);
  return length > 0 ? DecimalOrZero(std::string_view(buffer, length)) : DecimalOrZero(ThreeDecimals(value));
}

}  // namespace tarnoptimize
