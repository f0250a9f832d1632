// How deep a JSON text from outside (a request, a file a request names, a
// stream message) may nest. The readers walk documents by recursion, so each
// outside text is measured before it is parsed: one nested deeper than the
// limit is not read at all and answers as a text that is not JSON.
#pragma once

#include <cstddef>
#include <string_view>

namespace core::json {

// Arrays and objects within one another, the outermost counting 1.
inline constexpr size_t kMaxNestingDepth = 512;

// True when no array or object of text lies deeper than limit. Brackets inside
// string literals do not count; the text need not be valid JSON (an unclosed
// text counts what it opens).
bool NestsWithin(std::string_view text, size_t limit = kMaxNestingDepth);

}  // namespace core::json
