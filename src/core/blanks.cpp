/*
 * Trims by narrowing a view, so the result shares the caller's characters.
 */
#include "core/blanks.h"

namespace core {

std::string_view WithoutBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const size_t first = text.find_first_not_of(kBlanks);
  // For empty or all-blank text, where substr would throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace core
