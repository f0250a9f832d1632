#include "core/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace core {
namespace {

// value = 0.digits x 10^point, digits without leading or trailing zeros
// (a zero value has digits "0" and point 1). Held in place: numbers are
// formatted for every answer and console line.
struct Decimal {
  bool negative = false;
  char digits[24];  // the shortest digits that read back as the value: at most 17
  int count = 0;
  int point = 0;

  bool IsZero() const { return count == 1 && digits[0] == '0'; }
};

template <typename Float>
Decimal Decompose(Float value) {
  char buffer[64];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  Decimal d;
  const char* p = buffer;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') d.digits[d.count++] = *p;
  // The exponent: "e", a sign, its digits.
  int exponent = 0;
  bool negative_exponent = false;
  if (p < end) ++p;
  if (p < end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
  for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (negative_exponent) exponent = -exponent;
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  d.point = d.IsZero() ? 1 : exponent + 1;
  return d;
}

std::string ExponentForm(const Decimal& d, char e_char, int min_exp_digits) {
  std::string out;
  out.reserve(32);
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<size_t>(d.count - 1));
  }
  const int exponent = d.IsZero() ? 0 : d.point - 1;
  out += e_char;
  out += exponent < 0 ? '-' : '+';
  char exp_digits[16];
  const char* exp_end = std::to_chars(exp_digits, exp_digits + sizeof exp_digits, std::abs(exponent)).ptr;
  for (auto n = exp_end - exp_digits; n < min_exp_digits; ++n) out += '0';
  out.append(exp_digits, static_cast<size_t>(exp_end - exp_digits));
  return out;
}

std::string PlainForm(const Decimal& d) {
  std::string out;
  const int nd = d.count;
  out.reserve(static_cast<size_t>(nd + std::abs(d.point) + 3));
  if (d.negative) out += '-';
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.point), '0');
    out.append(d.digits, static_cast<size_t>(nd));
  } else if (d.point >= nd) {
    out.append(d.digits, static_cast<size_t>(nd));
    out.append(static_cast<size_t>(d.point - nd), '0');
  } else {
    out.append(d.digits, static_cast<size_t>(d.point));
    out += '.';
    out.append(d.digits + d.point, static_cast<size_t>(nd - d.point));
  }
  return out;
}

// Shortest "%g": exponent form when the decimal exponent is < -4 or >= limit.
std::string GeneralForm(const Decimal& d, int limit) {
  int exponent = d.point - 1;
  if (!d.IsZero() && (exponent < -4 || exponent >= limit)) return ExponentForm(d, 'e', 2);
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
