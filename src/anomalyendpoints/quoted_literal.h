// Files in which the streaming platform stores one JSON document as a quoted
// string literal: "{\"RowsAlignedData\":...}".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"

namespace anomalyendpoints {

// Decodes one double-quoted literal (escapes \a \b \f \n \r \t \v \\ \" \xHH,
// \ooo, \uHHHH, \UHHHHHHHH; no raw line end inside) or one back-quoted raw
// literal (carriage returns dropped). White space around the literal is
// ignored. nullopt when the text is not one valid literal.
std::optional<std::string> DecodeQuotedLiteral(std::string_view text);

// Reads the file whole and decodes it; text that is not a valid literal gives
// empty text. The error is the read error ("open <path>: <reason>").
core::Result<std::string> ReadQuotedFile(const std::string& path);

}  // namespace anomalyendpoints
