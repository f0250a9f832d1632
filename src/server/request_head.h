// The head of an HTTP request as the front door reads it: enough to decide
// whether and how a body follows, and the head handed on to the HTTP library,
// which then never reads a body itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/status.h"

namespace server {

struct RequestHead {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
};

enum class BodyFraming {
  kNone,     // neither Content-Length nor chunked: no body
  kLength,   // Content-Length bytes
  kChunked,  // chunked transfer coding
};

struct Framing {
  BodyFraming kind = BodyFraming::kNone;
  uint64_t length = 0;           // for kLength
  bool expects_continue = false;  // "Expect: 100-continue"
};

// Splits the head (request line, header lines, empty line). A request line
// that is not "method target version" is an error.
core::Result<RequestHead> ParseRequestHead(const std::string& text);

// How the body follows the head. Conflicting or malformed lengths and
// transfer codings other than chunked are errors (answered 400).
core::Result<Framing> DecideFraming(const RequestHead& head);

// The head for the HTTP library: GET (HEAD stays HEAD) so that the library
// reads no body, without the framing, Expect and Range headers, and without
// the target's query: the endpoints read it through their form
// (request_opening.h), so the library's own parse of it would go unused. The
// front door gives the whole target back before the request is routed. A
// query holding a second '?' stays, and so does the query of a request line
// longer than the library takes, so that the library refuses these requests
// (400 and 414) as it would.
std::string LibraryHead(const RequestHead& head);

// Headers the library does not see; they are given back to the request
// before it is routed, except Expect (already answered) and Range (answers
// are always whole).
bool IsHiddenFromLibrary(const std::string& name);
bool IsGivenBack(const std::string& name);

bool EqualsIgnoringCase(const std::string& a, const std::string& b);

}  // namespace server
