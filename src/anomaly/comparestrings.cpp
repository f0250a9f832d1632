/*
 * Scores two texts by counting shared bigrams once the special cases have been settled in order.
 */
#include "anomaly/comparestrings.h"

#include <algorithm>
#include <map>

namespace comparestrings {
namespace {

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != ' '; });
  return out;
}

}  // namespace

float CompareTwoStrings(const std::string& first, const std::string& second) {
  const std::string a = WithoutBlanks(first);
  const std::string b = WithoutBlanks(second);
  if (a.empty() && b.empty()) return 1;
  if (a.empty() || b.empty()) return 0;
  if (a == b) return 1;
  // A single byte forms no bigram, and two of them would make the divisor below zero.
  if (a.size() < 2 || b.size() < 2) return 0;

  // Counts let repeats pair one to one: "aaa" and "aaaa" share "aa" twice, giving 2 x 2 / 5 = 0.8.
  std::map<std::string, int> available;
  for (size_t i = 0; i + 1 < a.size(); ++i) ++available[a.substr(i, 2)];
  int matches = 0;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    auto it = available.find(b.substr(i, 2));
    if (it != available.end() && it->second > 0) {
      --it->second;
      ++matches;
    }
  }
  return 2.0f * static_cast<float>(matches) / static_cast<float>(a.size() + b.size() - 2);
}

}  // namespace comparestrings
