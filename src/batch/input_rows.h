// One row of a batch body, as the readers hand it on: its number, the texts of
// the model's inputs as sent (in the order of the record's inputs) and their
// values, or why the row cannot be predicted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

struct InputRow {
  size_t number = 0;               // from 1, in the order of the body
  std::vector<std::string> cells;  // the inputs' texts as sent; empty when the row could not be split
  std::vector<double> values;      // one per model input when error is empty
  std::string error;               // why the row is refused; empty when it can be predicted
};

// A reader of a body's rows, one at a time, without holding more than the row.
class RowReader {
 public:
  virtual ~RowReader() = default;
  // Fills row with the next row; false when the body holds no more.
  virtual bool Next(InputRow& row) = 0;
};

// How a reader takes the inputs' cells: as numbers, or (for a model trained
// on raw rows, whose stored preparation reads them later) as raw texts, with
// no value read.
enum class CellMode { kNumbers, kRawTexts };

// Reads the value of input (index from 0) from its text as sent; false with
// row.error set ("value 2 \"abc\" (input b) cannot be read as a number") when
// it is no finite decimal number.
bool ReadCell(std::string_view text, size_t input, const std::vector<std::string>& names, InputRow& row);

}  // namespace batch
