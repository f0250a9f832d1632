// Files in which the streaming platform hands over one JSON document as a
// quoted string literal: "{\"RowsAlignedData\":...}", as `jq -Rs .` writes it
// (with a line end after the closing quote).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace streamutils {

// Decodes text as one quoted literal: in double quotes with the backslash
// escapes \a \b \f \n \r \t \v \\ \" \xHH \ooo \uHHHH \UHHHHHHHH (no raw line
// end inside), or in back quotes taken as it stands (carriage returns
// dropped). White space around the literal is ignored. Bytes that are not
// UTF-8 become U+FFFD. nullopt when the text is not exactly one valid literal.
std::optional<std::string> DecodeQuotedLiteral(std::string_view text);

// The outcome of reading a file that holds one quoted literal.
struct QuotedFile {
  enum class Outcome { Decoded, Unreadable, NotALiteral };
  Outcome outcome = Outcome::Decoded;
  std::string text;   // Decoded: the decoded text
  std::string error;  // Unreadable: "open <path>: <reason>"
};

// Reads the file whole and decodes it.
QuotedFile ReadQuotedLiteralFile(const std::string& path);

// Why a file was refused as NotALiteral, for console lines and answers.
inline constexpr char kNotALiteralReason[] = "the file does not hold one quoted string literal";

}  // namespace streamutils
