// The opt-in access token: TARNTOKEN in tarn.env. When set, requests must
// carry "Authorization: Bearer <token>"; the token is compared in constant
// time and never written anywhere.
#pragma once

#include <string>
#include <string_view>

namespace opsview {

// Whether a token is configured (read once from the environment).
bool TokenRequired();

// Whether the Authorization header value presents the configured token (true
// when none is configured).
bool TokenAccepted(std::string_view authorization);

// Equal length and equal bytes, in time that depends only on the lengths.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// The body of the 401 answer.
inline constexpr char kUnauthorizedText[] =
    "401 unauthorized: this service requires the header \"Authorization: Bearer <token>\" (TARNTOKEN)";

}  // namespace opsview
