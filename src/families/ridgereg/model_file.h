// The ridge model file: the coefficient vector's JSON sealed with the model
// passphrase.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace ridgereg {

// Seals the coefficients into path. Fails with the encoding error, or with
// "Error: encrypting - rdg" when the file cannot be sealed.
core::Status WriteProgram(const std::string& path, const std::vector<double>& coefficients,
                          const std::string& passphrase);

// Opens the coefficients sealed in path. Fails on an empty path, a file that
// cannot be read, and a text that is not a coefficient vector (which is what a
// damaged file or another passphrase gives).
core::Result<std::vector<double>> ReadModel(const std::string& path, const std::string& passphrase);

}  // namespace ridgereg
