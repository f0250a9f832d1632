// The row labels of a dataset (each data row's first field) in one buffer:
// the texts side by side and where each ends, instead of a string per row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data/row_matrix.h"

namespace base {

class RowLabels {
 public:
  using value_type = std::string_view;
  using const_iterator = RowIterator<RowLabels, std::string_view>;

  RowLabels() = default;
  RowLabels(const std::vector<std::string>& labels);  // NOLINT(google-explicit-constructor): tests build from lists

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void push_back(std::string_view label);
  // The labels as strings.
  std::vector<std::string> ToStrings() const;

  friend bool operator==(const RowLabels& a, const RowLabels& b) { return a.ends_ == b.ends_ && a.text_ == b.text_; }
  friend bool operator==(const RowLabels& a, const std::vector<std::string>& b);

 private:
  std::string text_;
  std::vector<size_t> ends_;
};

}  // namespace base
