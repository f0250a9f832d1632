// Reading the decimal texts that requests, constraint lists and training files
// carry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnoptimize {

// Reads a whole finite decimal number ("5", "-1.25", "+3e2"); false for
// anything else, including blanks around it, "inf" and "nan".
bool ParseDecimal(std::string_view text, double* value);

// The number in text, or 0 when it does not read.
double DecimalOrZero(std::string_view text);

// text cut at every sep; an empty text gives one empty piece.
std::vector<std::string> SplitText(std::string_view text, char sep);

// "%.3f" of value.
std::string ThreeDecimals(double value);

// Appends "%.3f" of value to out; the many candidate texts of a search are
// built in one reused buffer.
void AppendThreeDecimals(double value, std::string* out);

// What "%.3f" of value reads back as: DecimalOrZero(ThreeDecimals(value)),
// so 0 for a value that is not finite, -0.0 for a negative value that rounds
// to zero. Made without the text for the common magnitudes.
double ThreeDecimalsValue(double value);

}  // namespace tarnoptimize
