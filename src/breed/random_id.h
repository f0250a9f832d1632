// Random letter IDs of individuals and populations.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/random.h"

namespace breed {

// The 52 letters IDs are made of.
inline constexpr std::string_view kIDLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr size_t kIndividualIDLength = 6;
inline constexpr size_t kPopulationIDLength = 3;

// A text of length letters, filled from the last character to the first. Each
// 63-bit draw supplies ten 6-bit groups, lowest bits first; a group of 52 or
// more is skipped.
std::string RandomID(size_t length, core::Rng& rng);

}  // namespace breed
