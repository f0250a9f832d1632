// Decoding of markup character references in request texts ("&amp;" -> "&").
#pragma once

#include <string>

namespace streamutils {

// Replaces character references by the characters they stand for: numeric
// ones ("&#38;", "&#x26;", with or without the closing ";") and the common
// named ones (amp, lt, gt, quot, apos, nbsp; amp, lt, gt and quot also without
// ";"). Unknown or malformed references stay as they are.
std::string UnescapeMarkup(const std::string& text);

}  // namespace streamutils
