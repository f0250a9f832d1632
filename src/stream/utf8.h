// UTF-8 writing and checking for the decoders of platform texts (quoted
// literals, markup references).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace streamutils {

// U+FFFD, written for what cannot be read as a character.
inline constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(std::string& out, uint32_t code_point);

// Appends text with every byte outside a valid UTF-8 sequence (also overlong
// forms and surrogates) replaced by U+FFFD.
void AppendValidUtf8(std::string& out, std::string_view text);

}  // namespace streamutils
