// Text forms of numbers. The service prints numbers in a few fixed forms:
//  - FormatV: the default text form (shortest round-trip digits; exponent form
//    "1e+21" / "1e-05" when the decimal exponent is below -4 or at least 21);
//  - FormatJsonNumber: JSON numbers (plain decimals for 1e-6 <= |x| < 1e21,
//    else "1e+21" / "1e-7");
//  - FormatShortest64 / FormatShortest32: shortest digits of the 64-bit or
//    32-bit value, plain for decimal exponents -4..5, else "1e+06" style;
//  - FormatExponent32Upper: shortest 32-bit digits in exponent form with a
//    capital E and at least two exponent digits (87.53 -> "8.753E+01").
#pragma once

#include <string>

namespace core {

std::string FormatV(double value);
std::string FormatJsonNumber(double value);
std::string FormatShortest64(double value);
std::string FormatShortest32(float value);
std::string FormatExponent32Upper(float value);

// Go-style "%v" of an integer, for symmetry with FormatV.
inline std::string FormatV(long long value) { return std::to_string(value); }

}  // namespace core
