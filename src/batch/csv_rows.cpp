/*
 * Turns CSV text into rows whose cells stand in the order of the model's inputs, whatever the
 * order of the header. ReadCsvRows takes off the header, finds each input's column and gives the
 * remaining text to a CsvRows, whose Next handles one line per call. The reader keeps a view of
 * the body and a reference to the names, so both must outlive it. A bad header refuses the whole
 * body, a bad line only its own row.
 */
#include "batch/csv_rows.h"

#include "core/blanks.h"

namespace batch {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The next line of text (without its end) and the text after it.
std::string_view TakeLine(std::string_view& text) {
  // A last line without "\n" gives npos: substr then takes all that is left and the text becomes
  // empty, which ends the callers' loops.
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// There is one cell more than there are commas: "1,,3" gives "1", "" and "3". The cells are views
// into the line, not copies.
void SplitCells(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  for (;;) {
    const size_t comma = line.find(',');
    cells.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
}

// A header cell's name: blanks and one pair of double quotes taken off.
std::string_view HeaderName(std::string_view cell) {
  // Blanks inside the quotes stay. The size test keeps a lone quote from counting as both the
  // opening and the closing one.
  cell = core::WithoutBlanks(cell);
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
  return cell;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ",") + name;
  return all;
}

class CsvRows final : public RowReader {
 public:
  CsvRows(std::string_view rest, std::vector<size_t> columns, size_t width,
          const std::vector<std::string>& names, CellMode mode)
      : rest_(rest), columns_(std::move(columns)), width_(width), names_(names), mode_(mode) {}

  bool Next(InputRow& row) override {
    std::string_view line;
    do {
      if (rest_.empty()) return false;
      line = TakeLine(rest_);
    } while (core::WithoutBlanks(line).empty());
    // Blank lines are not counted, so this is the number of the data row, not of the line in the
    // body.
    row.number = ++count_;
    row.error.clear();
    row.values.clear();
    SplitCells(line, cells_);
    // Must precede the lookups below: with equal widths, each index in columns_ lies within
    // cells_. The refused row is still handed on with true.
    if (cells_.size() != width_) {
      row.cells.clear();
      row.error = "the row holds " + std::to_string(cells_.size()) + " cells, the header names " +
                  std::to_string(width_) + " columns";
      return true;
    }
    // Texts are filled before values are read, so a row with an unreadable number still shows all
    // its cells.
    row.cells.resize(columns_.size());
    for (size_t j = 0; j < columns_.size(); ++j)
      row.cells[j].assign(core::WithoutBlanks(cells_[columns_[j]]));
    if (mode_ == CellMode::kRawTexts) return true;
    for (size_t j = 0; j < columns_.size(); ++j) {
      if (!ReadCell(cells_[columns_[j]], j, names_, row)) return true;
    }
    return true;
  }

 private:
  std::string_view rest_;
  std::vector<size_t> columns_;  // the header column of each input
  size_t width_;                 // the header's number of columns
  const std::vector<std::string>& names_;
  CellMode mode_;
  std::vector<std::string_view> cells_;
  size_t count_ = 0;
};

}  // namespace

core::Result<std::unique_ptr<RowReader>> ReadCsvRows(std::string_view body, const std::vector<std::string>& names,
                                                     CellMode mode) {
  // Left in place, the mark would become part of the first column's name, which would then match
  // no input.
  if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark) body.remove_prefix(kByteOrderMark.size());
  std::string_view header;
  do {
    if (body.empty()) return core::Error("the body holds no header line naming the inputs");
    header = TakeLine(body);
  } while (core::WithoutBlanks(header).empty());
  if (names.empty())
    return core::Error("the model's record names no inputs (Fieldnames), so no header can be matched");
  std::vector<std::string_view> cells;
  SplitCells(header, cells);
  std::vector<size_t> columns;
  for (const std::string& name : names) {
    // cells.size() stands for "not found". The search goes on after a match, so that a second
    // column of the same name is noticed.
    size_t found = cells.size();
    for (size_t c = 0; c < cells.size(); ++c) {
      if (HeaderName(cells[c]) != name) continue;
      if (found != cells.size()) return core::Error("the header names the input " + name + " twice");
      found = c;
    }
    if (found == cells.size()) {
      return core::Error("the header names no column " + name + " (the model's inputs are " + Joined(names) +
                         ")");
    }
    columns.push_back(found);
  }
  return std::unique_ptr<RowReader>(std::make_unique<CsvRows>(body, std::move(columns), cells.size(), names, mode));
}

}  // namespace batch
