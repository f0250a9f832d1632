#include "core/textcase.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace core {
namespace {

// A code point, or a single byte that starts no well-formed sequence (marked
// above the Unicode range so it never equals a decoded character).
constexpr char32_t kStrayByte = 0x110000;

char32_t Next(std::string_view text, size_t* pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*pos);
  size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ++*pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  }
  bool ok = length != 0 && *pos + length <= text.size();
  for (size_t i = 1; ok && i < length; ++i) {
    const unsigned char next = byte(*pos + i);
    ok = (next & 0xC0) == 0x80;
    cp = (cp << 6) | (next & 0x3F);
  }
  ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  if (!ok) {
    ++*pos;
    return kStrayByte + lead;
  }
  *pos += length;
  return cp;
}

// The lower-case tables of the C library's UTF-8 locale, whatever locale the
// process runs in (the default "C" locale lowers ASCII letters only).
locale_t UnicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t Lower(char32_t cp) {
  if (cp >= kStrayByte) return cp;
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp - 'A' + 'a' : cp;
  const locale_t locale = UnicodeLocale();
  if (locale == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (Lower(Next(a, &i)) != Lower(Next(b, &j))) return false;
  }
  return i == a.size() && j == b.size();
}

size_t FindName(std::span<const std::string> names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (EqualIgnoringCase(names[i], name)) return i;
  }
  return names.size();
}

}  // namespace core
