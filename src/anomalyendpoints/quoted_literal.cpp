/*
 * Turns a quoted string literal back into the text it stands for, either from memory or from a
 * whole file. DecodeQuotedLiteral trims blanks, checks that both ends carry the same quote and
 * picks the decoder by that quote: escapes are resolved between double quotes, while back-quoted
 * text is copied almost as it is. Decoding is all or nothing, so one bad escape rejects the whole
 * literal.
 */
#include "anomalyendpoints/quoted_literal.h"

#include <cstdint>

#include "core/files.h"

namespace anomalyendpoints {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes one code point as one to four UTF-8 bytes. U+00E9 takes the two-byte form: 0xE9 >> 6 is
// 3, giving C3, and the low six bits 0x29 give A9. The caller must already have excluded
// surrogates and values above 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t rune) {
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

// Reads `digits` hex digits at body[at]; nullopt when they are not all there.
std::optional<uint32_t> HexDigits(std::string_view body, size_t at, size_t digits) {
  if (at + digits > body.size()) return std::nullopt;
  // At most eight digits are requested, so the value fits in 32 bits.
  uint32_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    int digit = HexValue(body[at + i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

std::optional<std::string> DecodeDoubleQuoted(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // The outer quotes are already removed, so a bare quote here means the literal ended early.
    if (c == '"' || c == '\n') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i >= body.size()) return std::nullopt;
    const char e = body[i];
    switch (e) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'x': {
        auto value = HexDigits(body, i + 1, 2);
        if (!value) return std::nullopt;
        out += static_cast<char>(*value);
        // i stands on the x, so it moves over the two digits and the loop's own step goes on to
        // the next character.
        i += 2;
        break;
      }
      case 'u':
      case 'U': {
        const size_t digits = e == 'u' ? 4 : 8;
        auto rune = HexDigits(body, i + 1, digits);
        if (!rune || *rune > 0x10FFFF || (*rune >= 0xD800 && *rune <= 0xDFFF)) return std::nullopt;
        AppendUtf8(out, *rune);
        i += digits;
        break;
      }
      default: {
        // Three octal digits, at most 255.
        if (e < '0' || e > '7' || i + 2 >= body.size()) return std::nullopt;
        uint32_t value = 0;
        for (size_t k = 0; k < 3; ++k) {
          const char d = body[i + k];
          if (d < '0' || d > '7') return std::nullopt;
          value = value * 8 + static_cast<uint32_t>(d - '0');
        }
        // \377 is 3*64 + 7*8 + 7 = 255 and passes; \400 is 256 and does not fit in a byte.
        if (value > 255) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
      }
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> DecodeQuotedLiteral(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // The length test keeps a lone quote from serving as both ends.
  if (text.size() < 2 || text.front() != text.back()) return std::nullopt;
  const std::string_view body = text.substr(1, text.size() - 2);
  if (text.front() == '"') return DecodeDoubleQuoted(body);
  if (text.front() == '`') {
    std::string out;
    for (char c : body) {
      if (c == '`') return std::nullopt;
      // Backslashes get no special treatment here, so \n stays two characters.
      if (c != '\r') out += c;
    }
    return out;
  }
  return std::nullopt;
}

core::Result<std::string> ReadQuotedFile(const std::string& path) {
  auto bytes = core::ReadFile(path);
  if (!bytes.ok()) return bytes.status();
  // The caller gets the same empty text for an invalid literal and for a valid but empty one; only
  // a failed read is an error.
  return DecodeQuotedLiteral(*bytes).value_or(std::string());
}

}  // namespace anomalyendpoints
