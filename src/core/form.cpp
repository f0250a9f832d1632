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

}  // namespace

Result<std::string> QueryUnescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
        std::string bad = text.substr(i, 3);
        return Error("invalid URL escape \"" + bad + "\"");
      }
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

Status Form::AddPairs(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string pair = text.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (pair.find(';') != std::string::npos) return Error("invalid semicolon separator in query");
    size_t eq = pair.find('=');
    std::string raw_key = pair.substr(0, eq);
    std::string raw_value = eq == std::string::npos ? "" : pair.substr(eq + 1);
    auto key = QueryUnescape(raw_key);
    if (!key.ok()) return key.status();
    auto value = QueryUnescape(raw_value);
    if (!value.ok()) return value.status();
    values_[*key].push_back(*value);
    if (end == text.size()) break;
  }
  return Status::Ok();
}

Result<Form> Form::ParseQuery(const std::string& query) {
  Form form;
  RETURN_IF_ERROR(form.AddPairs(query));
  return form;
}

Result<Form> Form::Parse(const std::string& query, const std::string& body, const std::string& content_type) {
  Form form;
  std::string type = Lower(content_type.substr(0, content_type.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  if (!body.empty() && type == "application/x-www-form-urlencoded") RETURN_IF_ERROR(form.AddPairs(body));
  RETURN_IF_ERROR(form.AddPairs(query));
  return form;
}

bool Form::Has(const std::string& name) const { return values_.count(name) > 0; }

std::string Form::Get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) return "";
  return it->second.front();
}

std::string Form::GetString(const std::string& name, const std::string& fallback) const {
  std::string value = Get(name);
  return value.empty() ? fallback : value;
}

Result<int64_t> Form::GetInt(const std::string& name, int64_t fallback) const {
  std::string value = Get(name);
  if (value.empty()) return fallback;
  const char* begin = value.data();
  const char* end = value.data() + value.size();
  if (*begin == '+') ++begin;
  int64_t parsed = 0;
  auto [ptr, ec] = std::from_chars(begin, end, parsed);
  if (ec != std::errc() || ptr != end || begin == end) {
    if (ec == std::errc::result_out_of_range)
      return Error("invalid value \"" + value + "\" for integer parameter " + name + ": value out of range");
    return Error("invalid value \"" + value + "\" for integer parameter " + name + ": not a decimal integer");
  }
  return parsed;
}

}  // namespace core
