// A CSV file read as text, row by row, for the trainings that take files with
// empty cells and text columns: nothing is converted here and no row is
// kept, so a caller that passes over the rows several times holds the file's
// text once and what it makes of the rows. The text is held within the
// process's data budget (data/data_budget.h, TARNMAXDATA), reserved as it is
// read and given back with the rows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/data_budget.h"

namespace preparation {

class RawRows {
 public:
  // Reads the file at path (at most core::kMaxDataFileBytes) and its header.
  // A file that cannot be read, an empty file or a malformed header is an
  // error naming the file; a text the data budget cannot hold besides what
  // the other trainings hold is a kResourceExhausted error naming the file
  // and the limit (base::OverDataLimitText), answered before it is held.
  static core::Result<RawRows> Open(const std::string& path);

  const std::vector<std::string>& header() const { return header_; }

  // Calls each with every row below the header (its fields, as wide as the
  // header, and the line it starts on), in order. A malformed record or a
  // row whose field count differs from the header's is an error naming the
  // file and the line; an error each answers ends the pass with it.
  using RowVisitor = std::function<core::Status(const std::vector<std::string>& fields, int line)>;
  core::Status ForEach(const RowVisitor& each) const;

 private:
  std::string path_;
  std::shared_ptr<base::DataReservation> reservation_;  // what text_ holds, given back with it
  std::string text_;
  std::vector<std::string> header_;
};

}  // namespace preparation
