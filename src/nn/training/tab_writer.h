// Aligns tab-terminated cells into columns padded with blanks. Text is
// buffered until Flush; a column's width is set per block of consecutive
// lines that all have a cell in that column: the widest cell plus padding,
// at least the minimum width. Text after a line's last tab is not aligned.
#pragma once

#include <string>
#include <string_view>

namespace cortex::training {

class TabWriter {
 public:
  TabWriter(size_t min_width, size_t padding) : min_width_(min_width), padding_(padding) {}

  void Write(std::string_view text) { buffer_.append(text); }
  // The aligned form of everything written since the last Flush.
  std::string Flush();

 private:
  size_t min_width_;
  size_t padding_;
  std::string buffer_;
};

}  // namespace cortex::training
