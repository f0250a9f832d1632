// Letter-case-blind comparison of UTF-8 names (column headers and the names
// requests give for them).
#pragma once

#include <string_view>

namespace core {

// True when a and b hold the same characters once every letter is taken in
// its lower-case form, in any script ("Ärger" and "ärger", "ΣΟΦΙΑ" and
// "σοφια"). Bytes that are not well-formed UTF-8 must match exactly.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace core
