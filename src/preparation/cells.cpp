/*
 * Recognises missing cells and parses numbers, both on the text left after surrounding blanks are
 * dropped.
 */
#include "preparation/cells.h"

#include <array>
#include <charconv>
#include <cmath>

#include "core/blanks.h"
#include "core/textcase.h"

namespace preparation {

bool IsMissingCell(std::string_view cell) {
  static constexpr std::array<std::string_view, 4> kMarkers = {"NA", "NaN", "null", "?"};
  cell = core::WithoutBlanks(cell);
  if (cell.empty()) return true;
  for (std::string_view marker : kMarkers) {
    if (core::EqualIgnoringCase(cell, marker)) return true;
  }
  return false;
}

bool ReadNumberCell(std::string_view cell, double* value) {
  std::string_view text = core::WithoutBlanks(cell);
  // from_chars takes no "+"; one may open the number, before its digits.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, *value);
  // The stop test refuses trailing text: "12abc" parses as 12 but stops before its end. The finite
  // test refuses "inf" and "nan", which from_chars accepts, so *value may have changed even when
  // this returns false.
  return error == std::errc() && stop == end && std::isfinite(*value);
}

}  // namespace preparation
