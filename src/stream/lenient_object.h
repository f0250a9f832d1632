// Reading collected message texts as one JSON object, leniently: the stream
// reader hands over each partition's newest message with its closing brace
// cut off and a comma added, several partitions joined one after the other.
#pragma once

#include <string_view>

#include "core/json.h"
#include "core/status.h"

namespace streamutils {

// The first non-blank character must be "{"; otherwise the error
// "not a JSON object". From there, member after member is read to the end of
// the text: characters other than a double quote are skipped while the next
// member name is sought, and reading stops quietly at the first malformed
// member. So a missing closing brace is harmless and the members of joined
// texts merge, a later member replacing an earlier one of the same name.
// Members (also of nested objects) come out in ascending key order. A member
// whose value would nest the object deeper than core::json::kMaxNestingDepth
// makes the whole text an error.
core::Result<core::json::Json> ReadLenientObject(std::string_view text);

}  // namespace streamutils
