// A CSV file read as text, row by row, for the trainings that take files with
// empty cells and text columns: nothing is converted here and no row is
// kept, so a caller that passes over the rows several times holds the file's
// text once and what it makes of the rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/status.h"

namespace preparation {

class RawRows {
 public:
  // Reads the file at path (at most core::kMaxDataFileBytes) and its header.
  // A file that cannot be read, an empty file or a malformed header is an
  // error naming the file.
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
  std::string text_;
  std::vector<std::string> header_;
};

}  // namespace preparation
