// Finding where a JSON value ends in a text without parsing it, so that a
// long text of many values can be read one value at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace core::json {

// One past the bracket that closes the one at text[at] (one of opening), or
// nullopt when it is not closed. Only the brackets in opening and closing
// count (e.g. "{" and "}"), and none inside strings.
std::optional<size_t> NestingEnd(std::string_view text, size_t at, std::string_view opening,
                                 std::string_view closing);

// One past the closing quote of the string starting at text[at] == '"', or
// nullopt when it is not closed.
std::optional<size_t> StringEnd(std::string_view text, size_t at);

// One past the end of the JSON value starting at text[at], found by its shape
// only (a parser checks it afterwards): a string to its closing quote, an
// object or array to its closing bracket, anything else up to a blank, ",",
// "}" or "]". nullopt when the value is not closed or there is none.
std::optional<size_t> ValueEnd(std::string_view text, size_t at);

}  // namespace core::json
