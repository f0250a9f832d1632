/*
 * Reads comma-separated text one record per call and writes records back in the same form. Reader
 * moves pos_ through the text and keeps line_ in step for error messages; the first failure is
 * stored in status_ and ends the reading. FormatRecord joins fields that QuoteField has quoted
 * where needed.
 */
#include "data/csv.h"

namespace algoutils::csv {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

Reader::Reader(std::string_view text) : text_(text) {
  if (text_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
}

// Numbers lines from first_line and, unlike the other constructor, keeps a leading byte order mark
// as data.
Reader::Reader(std::string_view text, int first_line) : text_(text), line_(first_line) {}

bool Reader::Fail(const std::string& problem) {
  status_ = core::Error("line " + std::to_string(line_) + ": " + problem);
  return false;
}

bool Reader::Next(Record* record) {
  // False means either the end of the text or a failure; status_ tells them apart.
  if (!status_.ok()) return false;
  const size_t n = text_.size();

  // Empty lines (LF or CRLF alone) carry no record.
  while (pos_ < n) {
    if (text_[pos_] == '\n') {
      ++pos_;
    } else if (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') {
      pos_ += 2;
    } else if (text_[pos_] == '\r' && pos_ + 1 == n) {
      ++pos_;  // a lone CR closing the text
      break;
    } else {
      break;
    }
    ++line_;
  }
  if (pos_ >= n) return false;

  record->line = line_;
  record->fields.clear();
  std::string field;
  for (;;) {
    field.clear();
    if (text_[pos_] == '"') {
      // An unclosed quote swallows the rest of the text, so the error names the line where it
      // opened.
      const int opened_on = line_;
      ++pos_;
      for (;;) {
        if (pos_ >= n) {
          line_ = opened_on;
          return Fail("missing closing quote");
        }
        const char c = text_[pos_];
        if (c == '"') {
          // A doubled quote stands for one quote character and does not close the field.
          if (pos_ + 1 < n && text_[pos_ + 1] == '"') {
            field += '"';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        if (c == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') {
          // A line break inside a quoted field reads as LF whatever the file uses.
          field += '\n';
          pos_ += 2;
          ++line_;
          continue;
        }
        if (c == '\n') ++line_;
        field += c;
        ++pos_;
      }
      if (pos_ < n && text_[pos_] != ',' && text_[pos_] != '\n' &&
          !(text_[pos_] == '\r' && (pos_ + 1 == n || text_[pos_ + 1] == '\n'))) {
        return Fail("text after a closing quote");
      }
    } else {
      // A quote is searched for too, so that one in the middle of a bare field is refused.
      const size_t end = text_.find_first_of(",\n\"", pos_);
      const size_t stop = end == std::string_view::npos ? n : end;
      if (stop < n && text_[stop] == '"') return Fail("quote inside an unquoted field");
      field.assign(text_.substr(pos_, stop - pos_));
      pos_ = stop;
      // The CR of a CRLF (or of a final lone CR) ends the line, it is not data.
      if (!field.empty() && field.back() == '\r' && (pos_ == n || text_[pos_] == '\n')) field.pop_back();
    }
    record->fields.push_back(field);

    if (pos_ >= n) return true;
    if (text_[pos_] == ',') {
      ++pos_;
      if (pos_ >= n) {
        record->fields.emplace_back();  // "a,b," ends with an empty field
        return true;
      }
      continue;
    }
    // A CR is left here only after a quoted field; the unquoted branch has already passed it.
    if (text_[pos_] == '\r') ++pos_;
    if (pos_ < n && text_[pos_] == '\n') ++pos_;
    ++line_;
    return true;
  }
}

// A field a"b becomes "a""b". A CRLF inside a field is written unchanged, but Reader gives it back
// as LF.
std::string QuoteField(std::string_view field) {
  const bool needs_quotes = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                            (!field.empty() && (field.front() == ' ' || field.front() == '\t'));
  if (!needs_quotes) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// An empty list gives a bare line break, which Reader skips as an empty line.
std::string FormatRecord(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += QuoteField(fields[i]);
  }
  line += '\n';
  return line;
}

}  // namespace algoutils::csv
