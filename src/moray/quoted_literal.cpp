/*
 * Turns a quoted literal back into the text it stands for, or into empty text when the literal
 * breaks a rule. UnquoteLiteral looks at the outer quotes and picks the way: a double-quoted body
 * is walked escape by escape in UnquoteDouble, a back-quoted one only loses its carriage returns.
 * Both pass plain stretches through AppendValidUtf8, so stray bytes there are replaced and do not
 * fail the whole text.
 */
#include "moray/quoted_literal.h"

#include <cstdint>
#include <optional>

namespace moraytraining {
namespace {

// Expects a rune already checked by the caller. Example: 0x20AC takes the three-byte branch and
// gives E2 82 AC.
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

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of text, 0 when invalid.
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked, so text must not be empty; AppendValidUtf8 calls it only while
  // bytes remain.
  const unsigned char lead = byte(0);
  size_t length;
  uint32_t rune;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    rune = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    rune = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    rune = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    rune = (rune << 6) | (byte(i) & 0x3F);
  }
  // Two-byte overlong forms need no test here, since leads C0 and C1 are already refused above. E0
  // 80 80 decodes to 0, below 0x800, and is refused.
  const bool overlong = (length == 3 && rune < 0x800) || (length == 4 && rune < 0x10000);
  const bool surrogate = rune >= 0xD800 && rune <= 0xDFFF;
  if (overlong || surrogate || rune > 0x10FFFF) return 0;
  return length;
}

// Copies text with every byte outside a valid UTF-8 sequence replaced.
void AppendValidUtf8(std::string& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) {
      out += kReplacement;
      // Moves on by one byte only, so the next byte is tested as a possible start: E2 82 followed
      // by "A" gives two replacement characters and then "A".
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
}

// Callers pass 2, 4 or 8 digits, so the value fits 32 bits.
std::optional<uint32_t> HexValue(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) {
    value <<= 4;
    if (c >= '0' && c <= '9') value |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') value |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value |= static_cast<uint32_t>(c - 'A' + 10);
    else return std::nullopt;
  }
  return value;
}

std::optional<std::string> UnquoteDouble(std::string_view body) {
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '"' || c == '\n') return std::nullopt;
    if (c != '\\') {
      // The longest stretch up to the next escape, quote or line break.
      size_t end = body.find_first_of("\\\"\n", i);
      // The stop characters are ASCII, so a stretch never ends inside a valid UTF-8 sequence.
      if (end == std::string_view::npos) end = body.size();
      AppendValidUtf8(out, body.substr(i, end - i));
      i = end;
      continue;
    }
    if (i + 1 >= body.size()) return std::nullopt;
    const char e = body[i + 1];
    i += 2;
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 > body.size()) return std::nullopt;
        auto value = HexValue(body.substr(i, 2));
        if (!value) return std::nullopt;
        out += static_cast<char>(*value);
        i += 2;
        break;
      }
      case 'u':
      case 'U': {
        const size_t digits = e == 'u' ? 4 : 8;
        if (i + digits > body.size()) return std::nullopt;
        auto rune = HexValue(body.substr(i, digits));
        if (!rune || *rune > 0x10FFFF || (*rune >= 0xD800 && *rune <= 0xDFFF)) return std::nullopt;
        AppendUtf8(out, *rune);
        i += digits;
        break;
      }
      // Exactly three octal digits, the first already in e: \101 gives (1*8+0)*8+1 = 65, "A". \377
      // is the largest accepted; \400 would be 256 and fails.
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        if (i + 2 > body.size()) return std::nullopt;
        uint32_t value = static_cast<uint32_t>(e - '0');
        for (size_t k = 0; k < 2; ++k) {
          const char d = body[i + k];
          if (d < '0' || d > '7') return std::nullopt;
          value = value * 8 + static_cast<uint32_t>(d - '0');
        }
        if (value > 255) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

// A refused literal and a valid but empty one both give empty text, so the caller cannot tell them
// apart.
std::string UnquoteLiteral(std::string_view text) {
  if (text.size() < 2) return "";
  const char quote = text.front();
  // Even a line break after the closing quote makes the last character differ and the text is
  // refused.
  if (text.back() != quote) return "";
  std::string_view body = text.substr(1, text.size() - 2);
  if (quote == '"') return UnquoteDouble(body).value_or("");
  if (quote == '`') {
    if (body.find('`') != std::string_view::npos) return "";
    std::string out;
    for (char c : body) {
      if (c != '\r') out += c;
    }
    // Checked after the carriage returns are gone, because removing one can join the bytes of a
    // sequence it had split.
    std::string valid;
    AppendValidUtf8(valid, out);
    return valid;
  }
  return "";
}

}  // namespace moraytraining
