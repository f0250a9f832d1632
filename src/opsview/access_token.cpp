/*
 * Checks a request's Authorization value against a token taken from the environment. The first
 * call that needs the token reads it and the process then keeps it, so TokenRequired and
 * TokenAccepted go by the same value and a later change needs a restart. An unset or empty
 * variable turns the check off.
 */
#include "opsview/access_token.h"

#include <cstdlib>

namespace opsview {
namespace {

const std::string& ConfiguredToken() {
  static const std::string token = [] {
    const char* value = std::getenv("TARNTOKEN");
    return std::string(value == nullptr ? "" : value);
  }();
  return token;
}

}  // namespace

bool TokenRequired() { return !ConfiguredToken().empty(); }

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // Every byte of the longer text is looked at, whatever differs first.
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  // Unequal lengths have to set diff here, because missing bytes are compared as 0: otherwise "a"
  // and "a" followed by a zero byte would count as equal.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

bool TokenAccepted(std::string_view authorization) {
  const std::string& token = ConfiguredToken();
  if (token.empty()) return true;
  constexpr std::string_view kScheme = "Bearer ";
  if (authorization.size() < kScheme.size()) return false;
  // The scheme name is case-blind.
  for (size_t i = 0; i < kScheme.size(); ++i) {
    const char c = authorization[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const char want =
        (kScheme[i] >= 'A' && kScheme[i] <= 'Z') ? static_cast<char>(kScheme[i] - 'A' + 'a') : kScheme[i];
    if (lower != want) return false;
  }
  return ConstantTimeEqual(authorization.substr(kScheme.size()), token);
}

}  // namespace opsview
