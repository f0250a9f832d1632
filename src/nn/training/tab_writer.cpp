/*
 * Flush cuts the buffered text into lines and cells, settles widths column by column, then writes
 * each cell followed by its blanks. SplitLines drops the tabs and newlines but records where a
 * newline stood, so an unfinished last line stays unfinished in the output.
 */
#include "nn/training/tab_writer.h"

#include <algorithm>
#include <vector>

namespace cortex::training {
namespace {

struct Line {
  std::vector<std::string> cells;  // each ended by a tab
  std::string trailing;            // after the last tab
  bool newline = false;
};

// Width on screen: one per UTF-8 code point.
size_t DisplayWidth(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool newline = end != std::string::npos;
    if (!newline) end = text.size();
    Line line;
    line.newline = newline;
    size_t cell_start = start;
    // The search can run past this line, so a tab at or beyond end belongs to a later line and
    // stops the loop.
    for (size_t tab = text.find('\t', cell_start); tab != std::string::npos && tab < end;
         tab = text.find('\t', cell_start)) {
      line.cells.push_back(text.substr(cell_start, tab - cell_start));
      cell_start = tab + 1;
    }
    line.trailing = text.substr(cell_start, end - cell_start);
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string TabWriter::Flush() {
  std::vector<Line> lines = SplitLines(buffer_);
  buffer_.clear();

  // widths[i][c]: the width of column c in the block that holds line i.
  std::vector<std::vector<size_t>> widths(lines.size());
  size_t columns = 0;
  for (const Line& line : lines) columns = std::max(columns, line.cells.size());
  for (size_t c = 0; c < columns; ++c) {
    size_t i = 0;
    while (i < lines.size()) {
      // A line too short for column c separates blocks, so lines above and below it may get
      // different widths.
      if (lines[i].cells.size() <= c) {
        ++i;
        continue;
      }
      size_t block_end = i;
      size_t width = min_width_;
      while (block_end < lines.size() && lines[block_end].cells.size() > c) {
        width = std::max(width, DisplayWidth(lines[block_end].cells[c]) + padding_);
        ++block_end;
      }
      // Columns are visited in ascending order and a line with cell c also has every earlier cell,
      // so this push lands at index c.
      for (; i < block_end; ++i) widths[i].push_back(width);
    }
  }

  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t c = 0; c < lines[i].cells.size(); ++c) {
      const std::string& cell = lines[i].cells[c];
      out += cell;
      // The width is at least the cell's display width plus padding, so the unsigned subtraction
      // cannot wrap. With a minimum of 16, "Epochs" gets 10 blanks; "1.5µs" counts as 5 wide
      // though it takes 6 bytes.
      out.append(widths[i][c] - DisplayWidth(cell), ' ');
    }
    out += lines[i].trailing;
    if (lines[i].newline) out += '\n';
  }
  return out;
}

}  // namespace cortex::training
