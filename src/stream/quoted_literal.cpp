/*
 * Turns one quoted literal, from memory or from a file, into the string it stands for.
 * DecodeQuotedLiteral trims the white space, checks that the outer quotes match and hands the body
 * between them to the decoder for double or back quotes. Both decoders refuse the whole text at
 * the first error, so a partly decoded string does not reach the caller. ReadQuotedLiteralFile
 * keeps a failed read apart from a text that is no literal.
 */
#include "stream/quoted_literal.h"

#include <cstdint>

#include "core/files.h"
#include "stream/utf8.h"

namespace streamutils {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Each digit moves the value up four bits: "1F" gives 1, then 16 + 15 = 31. Eight digits just fill
// the 32 bits; the callers pass 2, 4 or 8.
std::optional<uint32_t> HexValue(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

std::optional<std::string> DecodeDoubleQuoted(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '"' || c == '\n') return std::nullopt;
    if (c != '\\') {
      // The longest stretch up to the next escape, quote or line end.
      size_t end = body.find_first_of("\\\"\n", i);
      if (end == std::string_view::npos) end = body.size();
      // Cutting here cannot split a character: the three stop bytes are ASCII and do not occur
      // inside a multi-byte UTF-8 sequence.
      AppendValidUtf8(out, body.substr(i, end - i));
      i = end;
      continue;
    }
    // A backslash as the last byte of the body has escaped the closing quote, so the literal has
    // no end.
    if (i + 1 >= body.size()) return std::nullopt;
    const char e = body[i + 1];
    i += 2;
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
        auto code_point = HexValue(body.substr(i, digits));
        if (!code_point || *code_point > 0x10FFFF || (*code_point >= 0xD800 && *code_point <= 0xDFFF))
          return std::nullopt;
        AppendUtf8(out, *code_point);
        i += digits;
        break;
      }
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        // Three octal digits, at most 255.
        if (i + 2 > body.size()) return std::nullopt;
        uint32_t value = static_cast<uint32_t>(e - '0');
        for (size_t k = 0; k < 2; ++k) {
          const char d = body[i + k];
          if (d < '0' || d > '7') return std::nullopt;
          value = value * 8 + static_cast<uint32_t>(d - '0');
        }
        // \377 runs 3, 31, 255 and passes; \400 would give 256, which fits no byte.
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

std::optional<std::string> DecodeBackQuoted(std::string_view body) {
  std::string raw;
  raw.reserve(body.size());
  for (char c : body) {
    if (c == '`') return std::nullopt;
    if (c != '\r') raw += c;
  }
  std::string out;
  AppendValidUtf8(out, raw);
  return out;
}

}  // namespace

std::optional<std::string> DecodeQuotedLiteral(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // The length check also stops a lone quote, whose front equals its back: size() - 2 would wrap
  // around below.
  if (text.size() < 2 || text.front() != text.back()) return std::nullopt;
  const std::string_view body = text.substr(1, text.size() - 2);
  if (text.front() == '"') return DecodeDoubleQuoted(body);
  if (text.front() == '`') return DecodeBackQuoted(body);
  return std::nullopt;
}

QuotedFile ReadQuotedLiteralFile(const std::string& path) {
  QuotedFile file;
  auto bytes = core::ReadFileAtMost(path, core::kMaxDataFileBytes);
  if (!bytes.ok()) {
    file.outcome = QuotedFile::Outcome::Unreadable;
    file.error = bytes.message();
    return file;
  }
  std::optional<std::string> decoded = DecodeQuotedLiteral(*bytes);
  if (!decoded) {
    file.outcome = QuotedFile::Outcome::NotALiteral;
    return file;
  }
  file.text = std::move(*decoded);
  return file;
}

}  // namespace streamutils
