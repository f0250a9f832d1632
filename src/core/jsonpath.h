// Reading values out of JSON documents by dotted paths, and setting a number
// at such a path.
//
// Path syntax: steps separated by "."; a step is a member name, except that
//  - a step that is exactly "#" stands for every element of an array: the rest
//    of the path is applied to each element and the results are collected into
//    an array (elements without a result are left out; "#" as the last step
//    gives the array itself);
//  - a step of decimal digits applied to an array picks that element (applied
//    to an object it is an ordinary member name);
//  - a backslash makes the next character literal: "a\.b" is the one member
//    "a.b", "\#" the member "#". Escape() builds such a step from any name, so
//    names holding "." are addressed as literal members. No other character
//    ("*", "?", ...) has a meaning: they always match themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/status.h"

namespace core::jsonpath {

// Reads a JSON document. A document that ends before its open objects and
// arrays are closed (typically a missing final "}") is completed with the
// missing closers; anything else that is not JSON is an error, and so is a
// document nested deeper than json::kMaxNestingDepth.
Result<json::Json> ParseLenient(std::string_view text);

// The value at path, or nullopt when the path leads nowhere. An empty path is
// the document itself.
std::optional<json::Json> Get(const json::Json& document, std::string_view path);

// Compact JSON text of the value at path in the document text; empty text when
// the path leads nowhere; an error when the document is not JSON.
Result<std::string> GetText(std::string_view document, std::string_view path);

// One path step that matches name literally.
std::string Escape(std::string_view name);

// Sets a finite number at path, creating the objects missing on the way (a
// null document or null member becomes an object). "#" steps are refused; a
// digit step on an array must name an existing element.
Status SetNumber(json::Json& document, std::string_view path, double value);

}  // namespace core::jsonpath
