// Blanks around the names and values a request gives ("a: 2", " 5.0"): they
// carry no meaning, so readers drop them before comparing or converting.
#pragma once

#include <string_view>

namespace core {

// text without the spaces and tabs that open and close it.
std::string_view WithoutBlanks(std::string_view text);

}  // namespace core
