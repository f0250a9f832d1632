// Similarity of two texts by their shared byte bigrams.
#pragma once

#include <string>

namespace comparestrings {

// Blanks are removed first. Both empty: 1; one empty: 0; equal: 1; either one
// byte long: 0; otherwise 2 x shared bigrams / (len a + len b - 2), each
// bigram of a matching at most once. Computed in single precision.
float CompareTwoStrings(const std::string& a, const std::string& b);

}  // namespace comparestrings
