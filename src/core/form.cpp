/*
 * Turns query and form-encoded text into an ordered list of decoded pairs and looks values up in
 * it. Parse feeds the body and then the query to AddPairs, which splits the raw text before
 * UnescapeInto decodes each half. Lookups go through First, so the earliest pair of a name wins
 * and a body value hides a query value. Duplicates stay in the list.
 */
#include "core/form.h"

#include <cctype>
#include <charconv>

namespace core {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Decodes text onto the end of out.
Status UnescapeInto(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The run up to the next escape or '+' goes on in one piece.
    size_t special = i;
    while (special < text.size() && text[special] != '%' && text[special] != '+') ++special;
    out.append(text, i, special - i);
    i = special;
    if (i == text.size()) break;
    if (text[i] == '+') {
      out += ' ';
      continue;
    }
    // Both digits must lie within the text, so "%4" at its end is refused. substr stops at the end
    // of the text, which keeps the quoted piece in the message within bounds.
    if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
      return Error("invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
    }
    // For "%2F" this is 2 * 16 + 15 = 47, the byte for "/". A decoded byte is not looked at again,
    // so "%2541" becomes "%41" and not "A".
    out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    i += 2;
  }
  return Status::Ok();
}

}  // namespace

Result<std::string> QueryUnescape(const std::string& text) {
  std::string out;
  RETURN_IF_ERROR(UnescapeInto(text, out));
  return out;
}

Status Form::AddPairs(std::string_view text) {
  size_t start = 0;
  // The bound includes the size so that text ending in "&" gets one last, empty pair, which ends
  // the loop.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) {
      if (end == text.size()) break;
      continue;
    }
    // Tested on the raw text: a semicolon sent as "%3B" is accepted and decoded as part of the
    // name or value.
    if (pair.find(';') != std::string_view::npos) return Error("invalid semicolon separator in query");
    size_t eq = pair.find('=');
    // The pair is added before it is decoded, so a bad escape leaves a partial entry behind. Parse
    // and ParseQuery then return the error and discard the form.
    auto& [key, value] = pairs_.emplace_back();
    RETURN_IF_ERROR(UnescapeInto(pair.substr(0, eq), key));
    // Only the first "=" splits, so "a=b=c" gives the value "b=c". A name without "=" gets an
    // empty value, and Has still finds it.
    RETURN_IF_ERROR(
        UnescapeInto(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), value));
    if (end == text.size()) break;
  }
  return Status::Ok();
}

Result<Form> Form::ParseQuery(std::string_view query) {
  Form form;
  RETURN_IF_ERROR(form.AddPairs(query));
  return form;
}

Result<Form> Form::Parse(std::string_view query, std::string_view body, std::string_view content_type) {
  Form form;
  if (!body.empty()) {
    // Parameters after ";", such as a charset, are cut off and case is ignored. A body of another
    // type is skipped without an error, and the query is still read.
    std::string type = Lower(std::string(content_type.substr(0, content_type.find(';'))));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    if (type == "application/x-www-form-urlencoded") RETURN_IF_ERROR(form.AddPairs(body));
  }
  RETURN_IF_ERROR(form.AddPairs(query));
  return form;
}

bool Form::Has(std::string_view name) const { return First(name) != nullptr; }

const std::string* Form::First(std::string_view name) const {
  for (const auto& [key, value] : pairs_) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string Form::Get(std::string_view name) const {
  const std::string* value = First(name);
  return value == nullptr ? "" : *value;
}

std::string Form::GetString(std::string_view name, const std::string& fallback) const {
  const std::string* value = First(name);
  return value == nullptr || value->empty() ? fallback : *value;
}

Result<int64_t> Form::GetInt(std::string_view name, int64_t fallback) const {
  const std::string* first = First(name);
  if (first == nullptr || first->empty()) return fallback;
  const std::string& value = *first;
  const char* begin = value.data();
  const char* end = value.data() + value.size();
  // from_chars takes a minus sign but no plus, so a leading plus is stepped over. It arrives here
  // only when sent as "%2B", because a bare "+" decodes to a blank.
  if (*begin == '+') ++begin;
  int64_t parsed = 0;
  auto [ptr, ec] = std::from_chars(begin, end, parsed);
  // The whole value must be used up: "12x" parses as 12 but stops before the end, so it is an
  // error.
  if (ec != std::errc() || ptr != end || begin == end) {
    if (ec == std::errc::result_out_of_range)
      return Error("invalid value \"" + value + "\" for integer parameter " + std::string(name) +
                   ": value out of range");
    return Error("invalid value \"" + value + "\" for integer parameter " + std::string(name) +
                 ": not a decimal integer");
  }
  return parsed;
}

}  // namespace core
