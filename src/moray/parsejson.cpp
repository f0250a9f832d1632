#include "moray/parsejson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "core/console.h"
#include "core/jsonpath.h"
#include "core/syserror.h"
#include "core/timefmt.h"
#include "data/csv.h"
#include "moray/request.h"

namespace moraytraining {
namespace {

using core::json::Json;

// A value as text: strings as they stand, null as empty, anything else in
// its JSON form.
std::string TextOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return core::json::Marshal(value);
}

// A decimal integer with an optional sign; anything else gives 0.
long long RowCount(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
  return value;
}

Variable VariableOf(const Json& object) {
  Variable variable;
  if (auto it = object.find("Dependentvariable"); it != object.end()) {
    variable.has_dependent = true;
    variable.dependent = TextOf(*it);
  }
  if (auto it = object.find("Independentvariable"); it != object.end()) {
    variable.has_independent = true;
    variable.independent = TextOf(*it);
  }
  if (auto it = object.find("Values"); it != object.end() && !it->is_null()) {
    if (it->is_array()) {
      for (const Json& value : *it) variable.values.push_back(TextOf(value));
    } else {
      variable.values.push_back(TextOf(*it));
    }
  }
  if (auto it = object.find("rows"); it != object.end()) {
    variable.has_rows = true;
    variable.rows = RowCount(TextOf(*it));
  }
  return variable;
}

// End (one past the closing brace) of the object starting at text[start], or
// the end of the text when the object is not closed.
size_t ObjectEnd(std::string_view text, size_t start) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') ++depth;
    else if ((c == '}' || c == ']') && --depth == 0) return i + 1;
  }
  return text.size();
}

// The objects of a sequence separated by commas or white space; whatever
// lies between objects is passed over, an object that does not read is left out.
void AppendObjects(std::string_view sequence, std::vector<Variable>& out) {
  size_t pos = sequence.find('{');
  while (pos != std::string_view::npos) {
    const size_t end = ObjectEnd(sequence, pos);
    auto object = core::jsonpath::ParseLenient(sequence.substr(pos, end - pos));
    if (object.ok() && object->is_object()) out.push_back(VariableOf(*object));
    pos = sequence.find('{', end);
  }
}

// Lays the variables out as columns: the header names and, per name, the
// values of the first object of that name.
struct Table {
  std::vector<std::string> header;
  std::vector<const std::vector<std::string>*> columns;  // one per header name after "Date"
  long long rows = 0;
  std::string depvar;
};

Table LayOut(const std::vector<Variable>& variables) {
  Table table;
  table.header.push_back("Date");
  for (const Variable& v : variables) {
    if (v.has_dependent) {
      table.header.push_back(v.dependent);
      table.depvar = v.dependent;
    }
    if (v.has_independent) table.header.push_back(v.independent);
    if (v.has_rows) table.rows = v.rows;
  }
  for (size_t i = 1; i < table.header.size(); ++i) {
    const std::string& name = table.header[i];
    for (const Variable& v : variables) {
      if ((v.has_dependent && v.dependent == name) || (v.has_independent && v.independent == name)) {
        table.columns.push_back(&v.values);
        break;
      }
    }
  }
  // Rows past the last value of every column would hold nothing but the date;
  // they are left out, so a large "rows" on a small document cannot fill the disk.
  size_t longest = 0;
  for (const auto* values : table.columns) longest = std::max(longest, values->size());
  table.rows = std::min(table.rows, static_cast<long long>(longest));
  return table;
}

std::string RowLine(const Table& table, long long row, const std::string& date) {
  std::vector<std::string> fields;
  fields.reserve(table.columns.size() + 1);
  fields.push_back(date);
  static const std::string kMissing;
  for (const auto* values : table.columns) {
    fields.push_back(static_cast<size_t>(row) < values->size() ? (*values)[static_cast<size_t>(row)] : kMissing);
  }
  return algoutils::csv::FormatRecord(fields);
}

// Buffered writes to a file descriptor; once a write fails the rest are
// dropped, like writes to a file that never opened.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  ~FileSink() {
    Flush();
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() >= 1 << 16) Flush();
  }
  void Flush() {
    size_t done = 0;
    while (fd_ >= 0 && done < buffer_.size()) {
      ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd_);
        fd_ = -1;
        break;
      }
      done += static_cast<size_t>(n);
    }
    buffer_.clear();
  }

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace

std::vector<Variable> ReadVariables(std::string_view jsonbytes) {
  std::vector<Variable> variables;
  auto document = core::jsonpath::ParseLenient(jsonbytes);
  if (!document.ok()) return variables;
  auto texts = core::jsonpath::Get(*document, "RowsAlignedData.#.TrainingData");
  if (!texts || !texts->is_array()) return variables;
  for (const Json& value : *texts) {
    std::string text = TextOf(value);
    if (text.size() < 2) continue;
    AppendObjects(std::string_view(text).substr(1, text.size() - 2), variables);
  }
  return variables;
}

TrainingCsv BuildTrainingCsv(const std::vector<Variable>& variables, const std::string& date) {
  Table table = LayOut(variables);
  TrainingCsv csv;
  csv.depvar = table.depvar;
  csv.text = algoutils::csv::FormatRecord(table.header);
  for (long long row = 0; row < table.rows; ++row) csv.text += RowLine(table, row, date);
  return csv;
}

std::string TrainingCsvPath(const std::string& folder, const std::string& consumerid, long long topicid) {
  if (topicid == kStreamTopicid) return folder + "/" + consumerid + ".csv";
  return folder + "/" + consumerid + "_topicid" + std::to_string(topicid) + ".csv";
}

ParsedJson parsejson(std::string_view jsonbytes, const std::string& consumerid, long long topicid,
                     const std::string& folder) {
  ParsedJson parsed;
  if (core::Status safe = CheckConsumerId(consumerid); !safe.ok()) {
    parsed.error = safe;
    return parsed;
  }
  // An existing folder is fine; nothing is written to it.
  ::mkdir("tarndata", 0755);

  parsed.csvfile = TrainingCsvPath(folder, consumerid, topicid);
  const int fd = ::open(parsed.csvfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int open_errno = errno;
  console::RequestInfo("parsejson");
  if (fd < 0) console::Error("parsejson - " + core::OsErrorText("open " + parsed.csvfile, open_errno));

  const std::vector<Variable> variables = ReadVariables(jsonbytes);
  const Table table = LayOut(variables);
  parsed.depvar = table.depvar;
  if (fd < 0) return parsed;
  const std::string date = core::LocalDate("%m/%d/%Y");
  FileSink sink(fd);
  sink.Write(algoutils::csv::FormatRecord(table.header));
  for (long long row = 0; row < table.rows; ++row) sink.Write(RowLine(table, row, date));
  return parsed;
}

}  // namespace moraytraining
