// Request parameters from the URL query and a form-encoded body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/status.h"

namespace core {

// Decodes one query component: "%XX" to its byte, "+" to a blank. A malformed
// escape is an error: invalid URL escape "%zz".
Result<std::string> QueryUnescape(const std::string& text);

class Form {
 public:
  // Parses "a=1&b=2". Pairs are separated by "&"; a ";" is refused.
  static Result<Form> ParseQuery(std::string_view query);
  // Body values (form-encoded bodies only) come before query values.
  static Result<Form> Parse(std::string_view query, std::string_view body, std::string_view content_type);

  bool Has(std::string_view name) const;
  // First value, or empty.
  std::string Get(std::string_view name) const;
  // First value, or fallback when absent or empty.
  std::string GetString(std::string_view name, const std::string& fallback = "") const;
  // Decimal integer; absent or empty gives fallback; anything else is an error.
  Result<int64_t> GetInt(std::string_view name, int64_t fallback = 0) const;
  // The first value, nullptr when the name is absent.
  const std::string* First(std::string_view name) const;
  // Every name and value, in the order they came.
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  Status AddPairs(std::string_view text);
  // Names and values decoded, in the order they came. A request names a
  // handful of parameters, so a look along the list beats a tree's nodes.
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace core
