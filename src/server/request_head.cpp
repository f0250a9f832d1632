/*
 * Parses a request head, decides how its body is delimited, and writes a reduced head for the HTTP
 * library. ServeOneRequest calls these in that order: ParseRequestHead splits the text,
 * DecideFraming tells it what to read from the connection, and LibraryHead produces what
 * HeadStream feeds to the library. The method, the target and the headers chosen by IsGivenBack
 * are restored on the library's request afterwards, so whatever is hidden here must be matched
 * there.
 */
#include "server/request_head.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include <httplib.h>

namespace server {
namespace {

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  // Also drops a carriage return at the end, so " 12 \r" becomes "12".
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Splits the head into lines without their line ends, dropping the final empty one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    size_t length = end - begin;
    // Lines may end in CRLF or a bare LF; at most one carriage return is removed.
    if (length > 0 && text[end - 1] == '\r') --length;
    lines.push_back(text.substr(begin, length));
    begin = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool IsToken(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    // Control characters, spaces and bytes from 127 up are refused whether char is signed or not:
    // as signed values the high bytes are negative and fail the first comparison.
    if (c <= ' ' || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

bool EqualsIgnoringCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

core::Result<RequestHead> ParseRequestHead(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  if (lines.empty()) return core::Error("malformed HTTP request: no request line");
  RequestHead head;
  const std::string& first = lines.front();
  size_t space1 = first.find(' ');
  size_t space2 = space1 == std::string::npos ? std::string::npos : first.find(' ', space1 + 1);
  // Exactly two spaces are required, so "GET /a b HTTP/1.1" is refused instead of being split at a
  // guess.
  if (space2 == std::string::npos || first.find(' ', space2 + 1) != std::string::npos)
    return core::Error("malformed HTTP request line");
  head.method = first.substr(0, space1);
  head.target = first.substr(space1 + 1, space2 - space1 - 1);
  head.version = first.substr(space2 + 1);
  if (!IsToken(head.method) || head.target.empty() || head.version.rfind("HTTP/", 0) != 0)
    return core::Error("malformed HTTP request line");
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    // The token check also refuses a space before the colon and a continuation line that starts
    // with a blank. An empty line in the middle fails for want of a colon.
    if (colon == std::string::npos || !IsToken(lines[i].substr(0, colon)))
      return core::Error("malformed HTTP header line");
    head.headers.emplace_back(lines[i].substr(0, colon), Trim(lines[i].substr(colon + 1)));
  }
  return head;
}

core::Result<Framing> DecideFraming(const RequestHead& head) {
  Framing framing;
  bool has_length = false;
  std::string codings;
  for (const auto& [name, value] : head.headers) {
    std::string key = Lower(name);
    if (key == "transfer-encoding") {
      // Repeated headers are joined with commas, so two "chunked" headers become "chunked,chunked"
      // and are refused below.
      codings += (codings.empty() ? "" : ",") + Lower(value);
    } else if (key == "content-length") {
      uint64_t length = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
      // The whole value must be digits that fit 64 bits: "5, 5", "+5" and an overflowing number
      // all fail.
      if (value.empty() || ec != std::errc() || end != value.data() + value.size())
        return core::Error("invalid Content-Length \"" + value + "\"");
      // Repeats are accepted when the numbers agree: 5 and 05 pass, 5 and 6 do not.
      if (has_length && length != framing.length) return core::Error("conflicting Content-Length headers");
      has_length = true;
      framing.length = length;
    } else if (key == "expect") {
      // With several Expect headers the last one decides; values other than 100-continue are
      // ignored.
      framing.expects_continue = Lower(value) == "100-continue";
    }
  }
  if (!codings.empty()) {
    // Chunked is the only coding that says where a request body ends; others
    // (compression) are not decoded here.
    if (codings != "chunked") return core::Error("unsupported Transfer-Encoding \"" + codings + "\"");
    framing.kind = BodyFraming::kChunked;
    // Chunked takes precedence, so a length read from Content-Length is cleared.
    framing.length = 0;
  } else if (has_length) {
    // A length of 0 counts as no body, so ServeOneRequest neither reads one nor sends 100
    // Continue.
    framing.kind = framing.length > 0 ? BodyFraming::kLength : BodyFraming::kNone;
  }
  return framing;
}

// The body is read before the library runs and HeadStream holds only the head, so a library that
// saw the length or coding would look for bytes that are not in the stream.
bool IsHiddenFromLibrary(const std::string& name) {
  std::string key = Lower(name);
  return key == "content-length" || key == "transfer-encoding" || key == "expect" || key == "range";
}

// Expect stays out because ServeOneRequest has already acted on it.
bool IsGivenBack(const std::string& name) { return IsHiddenFromLibrary(name) && Lower(name) != "expect"; }

std::string LibraryHead(const RequestHead& head) {
  // Every method but HEAD is shown as GET, so the library accepts unfamiliar ones; HEAD stays
  // because its answer carries no body.
  const std::string_view method = head.method == "HEAD" ? "HEAD " : "GET ";
  std::string_view target = head.target;
  // The whole request line, its line end included, as the library measures it.
  const size_t whole_line = method.size() + target.size() + 1 + head.version.size() + 2;
  // With a single "?" and a line within the library's limit the query is cut: "/training?deploy=1"
  // goes out as "/training". The length is taken from the full target, so an overlong line still
  // reaches the library whole and meets its limit.
  if (size_t mark = target.find('?'); mark != std::string_view::npos &&
                                      target.find('?', mark + 1) == std::string_view::npos &&
                                      whole_line <= CPPHTTPLIB_REQUEST_URI_MAX_LENGTH)
    target = target.substr(0, mark);
  std::string text(method);
  text.append(target).append(" ").append(head.version).append("\r\n");
  for (const auto& [name, value] : head.headers) {
    if (!IsHiddenFromLibrary(name)) text += name + ": " + value + "\r\n";
  }
  return text + "\r\n";
}

}  // namespace server
