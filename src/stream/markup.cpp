/*
 * Replaces HTML character references in a text with their UTF-8 characters. UnescapeMarkup scans
 * once from left to right and hands each & to DecodeOne, which appends the character and returns
 * the length used, or 0 to leave the & as text. Output is not scanned again, so &amp;lt; becomes
 * &lt; and not <.
 */
#include "stream/markup.h"

#include <cstdint>
#include <string_view>

#include "stream/utf8.h"

namespace streamutils {
namespace {

// Code points 0x80..0x9F in numeric references mean their Windows-1252
// characters, as browsers read them.
constexpr uint32_t kWindows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t NormaliseCodePoint(uint64_t cp) {
  // &#150; is 0x96, so index 22 gives 0x2013.
  if (cp >= 0x80 && cp <= 0x9F) return kWindows1252[cp - 0x80];
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return static_cast<uint32_t>(cp);
}

struct Named {
  std::string_view name;
  uint32_t cp;
  bool without_semicolon;
};
constexpr Named kNamed[] = {{"amp", '&', true},  {"lt", '<', true},     {"gt", '>', true},
                            {"quot", '"', true}, {"apos", '\'', false}, {"nbsp", 0xA0, false}};

// Decodes the reference starting at text[at] == '&'; returns the characters
// consumed (0 when it is no reference).
size_t DecodeOne(std::string_view text, size_t at, std::string& out) {
  size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    size_t digits_start = i;
    uint64_t cp = 0;
    while (i < text.size()) {
      char c = text[i];
      int digit = -1;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      if (digit < 0) break;
      // Growth stops once cp passes 0x10FFFF, though further digits are still consumed; without
      // this a long number could wrap round to a valid code point.
      if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
      ++i;
    }
    // &#; and &#x; have no digits and stay as text.
    if (i == digits_start) return 0;
    if (i < text.size() && text[i] == ';') ++i;
    AppendUtf8(out, NormaliseCodePoint(cp));
    return i - at;
  }
  for (const Named& named : kNamed) {
    // Matches by prefix and case: &ampx gives &x, while &AMP; and &nbsp without its semicolon stay
    // as they are.
    if (text.compare(i, named.name.size(), named.name) != 0) continue;
    size_t end = i + named.name.size();
    if (end < text.size() && text[end] == ';') {
      AppendUtf8(out, named.cp);
      return end + 1 - at;
    }
    if (named.without_semicolon) {
      AppendUtf8(out, named.cp);
      return end - at;
    }
  }
  return 0;
}

}  // namespace

std::string UnescapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      size_t used = DecodeOne(text, i, out);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    // An unrecognised & is copied alone and scanning goes on with the next character.
    out += text[i++];
  }
  return out;
}

}  // namespace streamutils
