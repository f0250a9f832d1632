// Letter-case-blind comparison of UTF-8 names (column headers and the names
// requests give for them).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace core {

// True when a and b hold the same characters once every letter is taken in
// its lower-case form, in any script ("Ärger" and "ärger", "ΣΟΦΙΑ" and
// "σοφια"). Bytes that are not well-formed UTF-8 must match exactly.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The position of the name a request gives among names (a header's columns):
// the first name equal to it, else the first equal ignoring letter case, so
// "y" picks column "y" even after a column "Y". names.size() when none is.
size_t FindName(std::span<const std::string> names, std::string_view name);

}  // namespace core
