// The service's CSV reader and writer: comma-separated fields, standard
// quoting (a field may be enclosed in double quotes, a doubled quote inside
// stands for one quote), lines ended by LF or CRLF, empty lines skipped,
// fields never trimmed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace algoutils::csv {

struct Record {
  int line = 0;  // physical line (from 1) on which the record starts
  std::vector<std::string> fields;
};

// Reads records one by one from text, which must outlive the reader.
// A malformed record ends reading with an error naming its line, e.g.
// "line 4: missing closing quote". A UTF-8 byte-order mark opening the text
// (as spreadsheet programs write one) marks the encoding and is no part of
// the first field.
class Reader {
 public:
  explicit Reader(std::string_view text);
  // Reads on in a text that continues another one at a record boundary, its
  // first line being line first_line of the whole (no byte-order mark there).
  Reader(std::string_view text, int first_line);

  // Fills *record with the next record; false at the end of the text or on a
  // malformed record (status() tells which).
  bool Next(Record* record);
  const core::Status& status() const { return status_; }
  // Where reading stands: the bytes of text read so far and the line on.
  size_t offset() const { return pos_; }
  int line() const { return line_; }

 private:
  bool Fail(const std::string& problem);

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  core::Status status_;
};

// A field as written: enclosed in quotes only when it holds a comma, a quote,
// a line break or begins with a blank, so it reads back unchanged.
std::string QuoteField(std::string_view field);

// The fields quoted where needed, joined with commas, ended by a single LF.
std::string FormatRecord(const std::vector<std::string>& fields);

}  // namespace algoutils::csv
