#include "core/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace core {
namespace {

// value = 0.digits x 10^point, digits without leading or trailing zeros
// (a zero value has digits "0" and point 1).
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};

template <typename Float>
Decimal Decompose(Float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string text(buffer, result.ptr);
  Decimal d;
  size_t i = 0;
  if (text[0] == '-') {
    d.negative = true;
    i = 1;
  }
  size_t e = text.find('e');
  for (size_t k = i; k < e; ++k)
    if (text[k] != '.') d.digits += text[k];
  int exponent = std::atoi(text.c_str() + e + 1);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.point = exponent + 1;
  if (d.digits == "0") d.point = 1;
  return d;
}

std::string ExponentForm(const Decimal& d, char e_char, int min_exp_digits) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1, std::string::npos);
  }
  int exponent = d.digits == "0" ? 0 : d.point - 1;
  out += e_char;
  out += exponent < 0 ? '-' : '+';
  std::string exp_digits = std::to_string(std::abs(exponent));
  while (static_cast<int>(exp_digits.size()) < min_exp_digits) exp_digits.insert(0, "0");
  out += exp_digits;
  return out;
}

std::string PlainForm(const Decimal& d) {
  std::string out = d.negative ? "-" : "";
  const int nd = static_cast<int>(d.digits.size());
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point >= nd) {
    out += d.digits;
    out.append(static_cast<size_t>(d.point - nd), '0');
  } else {
    out.append(d.digits, 0, static_cast<size_t>(d.point));
    out += '.';
    out.append(d.digits, static_cast<size_t>(d.point), std::string::npos);
  }
  return out;
}

// Shortest "%g": exponent form when the decimal exponent is < -4 or >= limit.
std::string GeneralForm(const Decimal& d, int limit) {
  int exponent = d.point - 1;
  if (d.digits != "0" && (exponent < -4 || exponent >= limit)) return ExponentForm(d, 'e', 2);
  return PlainForm(d);
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "+Inf" : "-Inf";
}

}  // namespace

std::string FormatV(double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  return GeneralForm(Decompose(value), 21);
}

std::string FormatJsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  double magnitude = std::fabs(value);
  Decimal d = Decompose(value);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    // Exponent form with at least one exponent digit: 1e-7, 1e+21.
    return ExponentForm(d, 'e', 1);
  }
  return PlainForm(d);
}

std::string FormatShortest64(double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  return GeneralForm(Decompose(value), 6);
}

std::string FormatShortest32(float value) {
  if (!std::isfinite(value)) return NonFinite(value);
  return GeneralForm(Decompose(value), 6);
}

std::string FormatExponent32Upper(float value) {
  if (!std::isfinite(value)) return NonFinite(value);
  return ExponentForm(Decompose(value), 'E', 2);
}

}  // namespace core
