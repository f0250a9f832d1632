// Request parameters from the URL query and a form-encoded body.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace core {

// Decodes one query component: "%XX" to its byte, "+" to a blank. A malformed
// escape is an error: invalid URL escape "%zz".
Result<std::string> QueryUnescape(const std::string& text);

class Form {
 public:
  // Parses "a=1&b=2". Pairs are separated by "&"; a ";" is refused.
  static Result<Form> ParseQuery(const std::string& query);
  // Body values (form-encoded bodies only) come before query values.
  static Result<Form> Parse(const std::string& query, const std::string& body,
                            const std::string& content_type);

  bool Has(std::string_view name) const;
  // First value, or empty.
  std::string Get(std::string_view name) const;
  // First value, or fallback when absent or empty.
  std::string GetString(std::string_view name, const std::string& fallback = "") const;
  // Decimal integer; absent or empty gives fallback; anything else is an error.
  Result<int64_t> GetInt(std::string_view name, int64_t fallback = 0) const;

  const std::map<std::string, std::vector<std::string>, std::less<>>& values() const { return values_; }

 private:
  Status AddPairs(std::string_view text);
  // The first value, nullptr when the name is absent.
  const std::string* First(std::string_view name) const;
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

}  // namespace core
