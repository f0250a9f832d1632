// Decoding of the training-data file of file mode: the whole file is one
// quoted string literal holding the JSON document.
#pragma once

#include <string>
#include <string_view>

namespace moraytraining {

// Decodes text as one quoted literal: in double quotes with the backslash
// escapes \a \b \f \n \r \t \v \\ \" \xHH \ooo \uHHHH \UHHHHHHHH (no raw line
// break inside), or in back quotes taken as it stands (carriage returns
// dropped). Bytes that are not UTF-8 become U+FFFD. Text that is not exactly
// one valid literal decodes to empty text.
std::string UnquoteLiteral(std::string_view text);

}  // namespace moraytraining
