// A CSV file read as text, cell by cell, for the trainings that take files
// with empty cells and text columns: nothing is converted yet, only the
// shape of the file is checked.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace preparation {

struct RawTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;  // each as wide as the header
  std::vector<int> lines;                      // the line each row starts on
};

// Reads the file at path (at most core::kMaxDataFileBytes). A file that
// cannot be read, an empty file, a malformed record or a row whose field
// count differs from the header's is an error naming the file and, as it
// applies, the line.
core::Result<RawTable> ReadRawTable(const std::string& path);

}  // namespace preparation
