/*
 * Writes JSON text in two ways: Write walks a Json value recursively for Marshal and
 * MarshalIndent, while IndentedObject appends members straight to a string without building a
 * value first. Both use AppendQuoted for keys and texts, so escaping is the same on either path.
 * Invalid UTF-8 is replaced rather than refused, so text input does not make a call fail.
 */
#include "core/json.h"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "core/numtext.h"

namespace core::json {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when invalid.
size_t Utf8Length(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  // The lead byte gives the length and the top bits of the code point. For C3 A9, n is 2 and cp
  // starts at 3; the next byte makes it 3 * 64 + 0x29 = 0xE9.
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  // A sequence cut off by the end of the text is invalid, and this test keeps the loop below from
  // reading past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Refuses forms longer than needed, values above the Unicode range and surrogates. C0 80, for
  // instance, decodes to 0, which belongs in one byte.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// The characters that stand for themselves inside a quoted text, by byte: one
// look per character in the runs of plain text.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  // Bytes from 0x80 up stay false, which sends them to the UTF-8 check in AppendQuoted.
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return plain;
}();
// The cast is needed because char may be signed, and a byte above 0x7F would then give a negative
// index.
bool Plain(char ch) { return kPlain[static_cast<unsigned char>(ch)]; }

void AppendQuoted(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // The plain characters up to the next one that needs care, in one piece.
    size_t plain = i;
    while (plain < s.size() && Plain(s[plain])) ++plain;
    out.append(s, i, plain - i);
    i = plain;
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:  // other control characters, '<', '>' and '&'
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
      }
      ++i;
      continue;
    }
    size_t n = Utf8Length(s, i);
    if (n == 0) {
      // Only one byte is skipped, so reading resumes at the very next one and a valid character
      // after a bad byte is kept. Two bad bytes in a row give two replacements.
      out += "\\ufffd";
      ++i;
      continue;
    }
    // U+2028 and U+2029 are escaped so the text is safe inside script code.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  out += '"';
}

void Write(std::string& out, const Json& v, bool indented, const std::string& prefix, const std::string& indent,
           int depth) {
  // The prefix follows each line break, so the first line of the output does not carry it.
  auto newline = [&](int level) {
    out += '\n';
    out += prefix;
    for (int k = 0; k < level; ++k) out += indent;
  };
  switch (v.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    // Integers are written from their own 64-bit types, as going through double would lose digits
    // above 2^53.
    case Json::value_t::number_integer: out += std::to_string(v.get<int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); break;
    case Json::value_t::number_float: out += FormatJsonNumber(v.get<double>()); break;
    case Json::value_t::string: AppendQuoted(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      // An empty array stays "[]" even when indented, with no line break inside; objects do the
      // same with "{}".
      if (v.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& element : v) {
        if (!first) out += ',';
        first = false;
        if (indented) newline(depth + 1);
        Write(out, element, indented, prefix, indent, depth + 1);
      }
      // Back to the container's own depth, so the closing bracket lines up with the line that
      // opened it.
      if (indented) newline(depth);
      out += ']';
      break;
    }
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (indented) newline(depth + 1);
        AppendQuoted(out, it.key());
        out += indented ? ": " : ":";
        Write(out, it.value(), indented, prefix, indent, depth + 1);
      }
      if (indented) newline(depth);
      out += '}';
      break;
    }
    // These kinds have no JSON text of their own, so null stands in and the output stays well
    // formed.
    case Json::value_t::binary:
    case Json::value_t::discarded: out += "null"; break;
  }
}

}  // namespace

std::string Marshal(const Json& value) {
  std::string out;
  Write(out, value, false, "", "", 0);
  return out;
}

std::string MarshalIndent(const Json& value, const std::string& prefix, const std::string& indent) {
  std::string out;
  Write(out, value, true, prefix, indent, 0);
  return out;
}

std::string Quote(const std::string& text) {
  std::string out;
  AppendQuoted(out, text);
  return out;
}

// An empty out_ means that no member has been written yet, so the first key opens the object and
// later ones put a comma before themselves. The layout matches MarshalIndent with an empty prefix
// and one blank as indent. Keys keep the order of the calls, and a repeated key is written twice.
void IndentedObject::Key(const char* key) {
  if (out_.empty()) {
    out_.reserve(512);  // a prediction's answer fits
    out_ += "{\n ";
  } else {
    out_ += ",\n ";
  }
  AppendQuoted(out_, key);
  out_ += ": ";
}

IndentedObject& IndentedObject::Text(const char* key, const std::string& value) {
  Key(key);
  AppendQuoted(out_, value);
  return *this;
}

IndentedObject& IndentedObject::Number(const char* key, double value) {
  Key(key);
  out_ += FormatJsonNumber(value);
  return *this;
}

// The text goes in unquoted and unchecked, so the caller must pass a valid JSON number.
IndentedObject& IndentedObject::WrittenNumber(const char* key, std::string_view number) {
  Key(key);
  out_ += number;
  return *this;
}

IndentedObject& IndentedObject::Integer(const char* key, int64_t value) {
  Key(key);
  // The longest int64_t has 20 characters with its sign, so to_chars cannot run out of room here.
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  return *this;
}

// Callable only on an rvalue, because the text is moved out and the object is used up. Without any
// member there is no open brace to close, hence the separate "{}".
std::string IndentedObject::Finish() && {
  if (out_.empty()) return "{}";
  out_ += "\n}";
  return std::move(out_);
}

}  // namespace core::json
