/*
 * Joins label texts in one shared buffer and records where each stops, so labels are rebuilt from
 * neighbouring offsets.
 */
#include "data/row_labels.h"

namespace base {

RowLabels::RowLabels(const std::vector<std::string>& labels) {
  for (const std::string& label : labels) push_back(label);
}

void RowLabels::push_back(std::string_view label) {
  text_.append(label);
  // Labels "ab", "" and "c" give ends 2, 2 and 3: an empty label repeats the previous end.
  ends_.push_back(text_.size());
}

std::vector<std::string> RowLabels::ToStrings() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (const std::string_view label : *this) out.emplace_back(label);
  return out;
}

bool operator==(const RowLabels& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace base
