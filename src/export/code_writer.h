// Writes a Code as one self-contained function of a language:
//   C:      double predict(const double *x)   (needs only <math.h>)
//   Python: def predict(x)                    (needs only the math module, imported inside)
// Each step becomes one statement, in order, so the function computes the
// same doubles as the steps.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"
#include "export/code.h"

namespace modelexport {

enum class Language { kC, kPython };

// "c" or "python"; an error naming both for anything else.
core::Result<Language> LanguageNamed(std::string_view name);

// The function, after a comment holding each line of about (no line ends
// inside about's lines but the separating ones).
std::string WriteFunction(const Code& code, Language language, const std::string& about);

// A double as a literal of the language that reads back to the same value.
std::string Literal(double value, Language language);

}  // namespace modelexport
