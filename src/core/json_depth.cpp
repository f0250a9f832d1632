#include "core/json_depth.h"

namespace core::json {

namespace {

// One past the closing quote of the string literal whose opening quote lies
// just before at; the end of the text when it is not closed.
size_t PastString(std::string_view text, size_t at) {
  while ((at = text.find_first_of("\"\\", at)) != std::string_view::npos) {
    if (text[at] == '"') return at + 1;
    at += 2;  // an escaped character
  }
  return text.size();
}

}  // namespace

bool NestsWithin(std::string_view text, size_t limit) {
  size_t depth = 0;
  size_t at = 0;
  while (at < text.size() && (at = text.find_first_of("\"[]{}", at)) != std::string_view::npos) {
    const char c = text[at++];
    if (c == '"') {
      at = PastString(text, at);
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace core::json
