#include "data/dataset.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "core/console.h"
#include "core/files.h"
#include "core/numtext.h"
#include "core/pause_point.h"
#include "core/syserror.h"
#include "core/textcase.h"
#include "data/csv.h"

namespace base {
namespace {

// A finite decimal floating-point number with an optional sign; no blanks
// around it. "nan" and "inf" are no cell values: the families cannot learn
// from them.
std::errc ParseNumber(std::string_view text, double* value) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::errc::invalid_argument;
  }
  if (text.empty()) return std::errc::invalid_argument;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  if (ec == std::errc() && (end != text.data() + text.size() || !std::isfinite(*value))) {
    return std::errc::invalid_argument;
  }
  return ec;
}

// Rounds up, so 10 rows at a split of 0.75 give 8 training rows. The negated test also catches a
// NaN split, and both bounds are checked before the cast because converting a double that does not
// fit size_t is undefined.
size_t TrainingRowCount(size_t rows, double split) {
  const double wanted = std::ceil(static_cast<double>(rows) * split);
  if (!(wanted > 0)) return 0;
  if (wanted >= static_cast<double>(rows)) return rows;
  return static_cast<size_t>(wanted);
}

// Column names and fields come from a file the request names: each is quoted
// as a short excerpt, a long header by its first columns only, and nothing of
// a line that holds "=" (a settings file's line, whose value may be secret
// and may hold commas itself).
constexpr size_t kListedColumns = 32;

bool HoldsSetting(const std::vector<std::string>& fields) {
  for (const std::string& field : fields)
    if (field.find('=') != std::string::npos) return true;
  return false;
}

std::string Shown(const std::vector<std::string>& fields, size_t at) {
  return HoldsSetting(fields) ? console::kWithheld : console::Excerpt(fields[at]);
}

std::string ColumnList(const std::vector<std::string>& names) {
  if (HoldsSetting(names)) return console::kWithheld;
  std::string out;
  for (size_t i = 0; i < names.size() && i < kListedColumns; ++i)
    out += (out.empty() ? "\"" : ", \"") + console::Excerpt(names[i]) + "\"";
  if (names.size() > kListedColumns) out += " and " + std::to_string(names.size() - kListedColumns) + " more";
  return out;
}

// What one data row costs the dataset, as reserved from the data budget: its
// inputs in the row store and in the columns, its dependent value in y and in
// YTrain or YTest, its label. The 64 bytes a row beyond that stay from when
// each row was a list of its own, so that the limit refuses the files it
// refused then.
size_t RowBytes(size_t inputs, size_t label_bytes) {
  constexpr size_t kRowOverhead = 16 + 2 * sizeof(std::vector<double>);
  return 2 * inputs * sizeof(double) + kRowOverhead + 3 * sizeof(double) + 2 * sizeof(std::string) +
         (label_bytes > 15 ? label_bytes + 1 : 0);
}

// Reads the records of a file's text as it arrives, block by block, into d,
// which is left partly filled on failure. Two failures keep their fixed error
// text; cause then says what exactly is wrong.
class RowReader {
 public:
  RowReader(const std::string& path, const std::string& depvar, Dataset* d) : path_(path), depvar_(depvar), d_(d) {}

  // Takes the next block of the file; an empty block ends the file.
  core::Status Take(std::string_view block) {
    const bool end = block.empty();
    if (!Reserve(held_ + pending_.size() + block.size())) return OverLimit();
    pending_.append(block);
    // A record can only have ended where a line did. A long record is read
    // on until the text has doubled, so no text is read over and over.
    if (!end && (block.find('\n') == std::string_view::npos || pending_.size() < 2 * tried_at_)) {
      return core::Status::Ok();
    }
    core::Status parsed = Parse(end);
    tried_at_ = pending_.size();
    if (!parsed.ok() || !end) return parsed;
    return Finish();
  }

  // The whole reason of the failure last answered ("" when its text says it).
  const std::string& cause() const { return cause_; }
  double split = 0.75;

 private:
  bool Reserve(size_t bytes) {
    if (bytes <= d_->reservation->bytes()) return true;
    // A little ahead, so that the budget is not asked at every row.
    return d_->reservation->GrowTo(bytes + bytes / 8) || d_->reservation->GrowTo(bytes);
  }
  core::Status OverLimit() { return core::ResourceExhaustedError(OverDataLimitText(path_, *d_->reservation)); }

  // Reads every record that has ended in the text so far (all at the end).
  core::Status Parse(bool end) {
    algoutils::csv::Reader reader =
        at_start_ ? algoutils::csv::Reader(pending_) : algoutils::csv::Reader(pending_, line_);
    const size_t ended = end ? pending_.size() : pending_.rfind('\n') + 1;
    size_t consumed = 0;
    int line = line_;
    algoutils::csv::Record record;
    while (reader.Next(&record)) {
      if (reader.offset() > ended) break;  // it may go on in the text to come
      core::Status taken = TakeRecord(record);
      if (!taken.ok()) return taken;
      consumed = reader.offset();
      line = reader.line();
    }
    // Only a quoted field still open at the end of the text may close later.
    if (!reader.status().ok() && (end || reader.offset() < pending_.size())) {
      return core::Error(path_ + " " + reader.status().message());
    }
    if (consumed > 0) {
      pending_.erase(0, consumed);
      line_ = line;
      at_start_ = false;
    }
    return core::Status::Ok();
  }

  core::Status TakeRecord(const algoutils::csv::Record& row) {
    if (header_.fields.empty()) return TakeHeader(row);
    auto where = [this](int line) { return path_ + " line " + std::to_string(line) + ": "; };
    if (row.fields.size() != header_.fields.size()) {
      return core::Error(where(row.line) + std::to_string(row.fields.size()) + " fields where the header has " +
                         std::to_string(header_.fields.size()));
    }
    held_ += RowBytes(header_.fields.size() - 2, row.fields[0].size());
    if (!Reserve(held_ + pending_.capacity())) return OverLimit();
    d_->thedates.push_back(row.fields[0]);
    std::vector<double>& inputs = inputs_;
    inputs.clear();
    for (size_t c = 1; c < row.fields.size(); ++c) {
      double value = 0;
      const std::errc ec = ParseNumber(row.fields[c], &value);
      if (ec != std::errc()) {
        const std::string quoted =
            "\"" + Shown(row.fields, c) + "\" in column \"" + Shown(header_.fields, c) + "\"";
        return core::Error(where(row.line) + (ec == std::errc::result_out_of_range
                                                  ? quoted + " is out of range"
                                                  : "cannot read " + quoted + " as a number"));
      }
      if (c == dep_) {
        d_->y.push_back(value);
      } else {
        inputs.push_back(value);
      }
    }
    rows_.Append(inputs);
    return core::Status::Ok();
  }

  // One header names the dependent column (core::FindName: an exact match
  // before one that ignores letter case); any other column of the same name
  // is an ordinary input.
  core::Status TakeHeader(const algoutils::csv::Record& header) {
    header_ = header;
    const size_t no_column = header.fields.size();
    dep_ = core::FindName(header.fields, depvar_);
    for (size_t i = 0; i < header.fields.size(); ++i) {
      if (i != dep_) d_->labels.push_back(header.fields[i]);
    }
    if (dep_ == no_column) {
      cause_ = path_ + ": no column \"" + depvar_ + "\" in the header, whose columns are " +
               ColumnList(header.fields);
      return core::Error("ERROR: Dependent variable not found");
    }
    return core::Status::Ok();
  }

  // Splits the rows read into training and test rows, each row's inputs once
  // in a row store and once in a column.
  core::Status Finish() {
    if (header_.fields.empty()) return core::Error(path_ + ": the file is empty, it has no header");
    // A dependent column that names the label column leaves y empty.
    if (rows_.empty() || rows_.width() == 0 || d_->y.empty()) {
      if (rows_.empty()) {
        cause_ = path_ + ": no data rows below the header";
      } else if (d_->y.empty()) {
        cause_ = path_ + ": the dependent variable \"" + depvar_ + "\" names the first column, which holds row labels";
      } else {
        cause_ = path_ + ": no input column besides the row labels and \"" + Shown(header_.fields, dep_) + "\"";
      }
      return core::Error("ERROR: Training set has no valid examples (either for x or y or both)");
    }
    std::string().swap(pending_);
    std::vector<double>().swap(inputs_);
    const size_t ntrain = TrainingRowCount(d_->y.size(), split);
    const size_t inputs = rows_.width();
    d_->xcols.assign(inputs, {});
    d_->xtestcols.assign(inputs, {});
    for (size_t c = 0; c < inputs; ++c) {
      d_->xcols[c].reserve(ntrain);
      d_->xtestcols[c].reserve(rows_.size() - ntrain);
    }
    for (size_t r = 0; r < rows_.size(); ++r) {
      Columns& columns = r < ntrain ? d_->xcols : d_->xtestcols;
      const std::span<const double> row = rows_[r];
      for (size_t c = 0; c < inputs; ++c) columns[c].push_back(row[c]);
    }
    d_->XTest = rows_.Slice(ntrain, rows_.size());
    rows_.KeepFirst(ntrain);
    d_->XTrain = std::move(rows_);
    d_->YTrain.assign(d_->y.begin(), d_->y.begin() + static_cast<std::ptrdiff_t>(ntrain));
    d_->YTest.assign(d_->y.begin() + static_cast<std::ptrdiff_t>(ntrain), d_->y.end());
    return core::Status::Ok();
  }

  const std::string& path_;
  const std::string& depvar_;
  Dataset* d_;
  std::string pending_;  // text not read yet into records, from a record's start
  bool at_start_ = true;  // pending_ opens the file
  int line_ = 1;          // the line pending_ begins on
  size_t tried_at_ = 0;   // the size of pending_ after the last reading
  size_t held_ = 0;       // what the records read so far cost
  algoutils::csv::Record header_;
  size_t dep_ = 0;
  RowMatrix rows_;              // every data row read so far
  std::vector<double> inputs_;  // the row being read
  std::string cause_;
};

// Starts from a fresh Dataset, so rows gathered before the failure never reach the caller. The
// message must be copied into cause before error is moved from.
Dataset Failed(core::Status error, std::string cause = "") {
  Dataset failed;
  failed.cause = cause.empty() ? error.message() : std::move(cause);
  failed.error = std::move(error);
  return failed;
}

}  // namespace

Dataset LoadDataFromCSVCol(const std::string& filepath, const std::string& depvar, double split) {
  struct stat info {};
  if (::stat(filepath.c_str(), &info) != 0) {
    const std::string error = core::OsErrorText("stat " + filepath, errno);
    console::PrintLine("ERROR:  " + error);
    return Failed(core::Error(error));
  }
  Dataset d;
  d.reservation = std::make_shared<DataReservation>();
  RowReader reader(filepath, depvar, &d);
  reader.split = split;
  core::Status content;  // a failure of the text, not of reading the file
  core::Status read = core::ReadFileBlocks(filepath, core::kMaxDataFileBytes, [&](std::string_view block) {
    content = reader.Take(block);
    return content;
  });
  if (!read.ok() && content.ok()) {
    console::PrintLine("ERROR Opening File:  " + read.message());
    return Failed(std::move(read));
  }
  if (!read.ok()) return Failed(std::move(read), reader.cause());
  core::PausePoint("loaded", filepath);  // the crash tests' hold on a training that holds its data
  return d;
}

namespace {

// Writes the results file of rows rows: row i's inputs rowAt(i) (empty for a
// row without inputs, which also leaves out its label) or, for a single
// column, the one value columnAt(i), and its label labelAt(i).
core::Status WriteResults(const std::string& filepath, size_t rows, const std::function<std::span<const double>(size_t)>& rowAt,
                          const std::function<double(size_t)>& columnAt, const std::vector<double>& y,
                          bool highPrecision, const std::vector<double>& ypred, const std::vector<std::string>& labels,
                          size_t label_count, const std::function<std::string_view(size_t)>& labelAt) {
  auto fail = [](const std::string& error) {
    console::PrintLine(error);
    return core::Error(error);
  };
  struct stat info {};
  if (::stat(filepath.c_str(), &info) != 0 && errno != ENOENT) {
    return fail(core::OsErrorText("stat " + filepath, errno));
  }
  if (y.size() < rows || ypred.size() < rows || label_count < rows) {
    return fail("SaveDataToCSVCol " + filepath + ": " + std::to_string(rows) + " rows of inputs but " +
                std::to_string(y.size()) + " actual values, " + std::to_string(ypred.size()) +
                " predictions and " + std::to_string(label_count) + " row labels");
  }

  auto number = [highPrecision](double v) {
    return highPrecision ? core::FormatShortest64(v) : core::FormatShortest32(static_cast<float>(v));
  };
  std::vector<std::string> fields = labels;
  fields.push_back("Actuals");
  fields.push_back("Predicted");
  std::string out = algoutils::csv::FormatRecord(fields);
  for (size_t i = 0; i < rows; ++i) {
    fields.clear();
    if (columnAt) {
      fields = {std::string(labelAt(i)), number(columnAt(i))};
    } else {
      const std::span<const double> row = rowAt(i);
      if (!row.empty()) fields.emplace_back(labelAt(i));
      for (double v : row) fields.push_back(number(v));
    }
    fields.push_back(number(y[i]));
    fields.push_back(number(ypred[i]));
    out += algoutils::csv::FormatRecord(fields);
  }

  core::Status written = core::WriteFileAtomic(filepath, out, 0666);
  if (!written.ok()) return fail(written.message());
  return core::Status::Ok();
}

}  // namespace

core::Status SaveDataToCSVCol(const std::string& filepath, const Rows& x, const std::vector<double>& y,
                              bool highPrecision, const std::vector<double>& ypred,
                              const std::vector<std::string>& labels,
                              const std::vector<std::string>& thedates) {
  // One list holding one value per row is a single input column; with a
  // single test row of several inputs the lengths tell the two forms apart.
  const bool single_column = x.size() == 1 && x[0].size() == y.size();
  const size_t rows = single_column ? x[0].size() : x.size();
  std::function<double(size_t)> columnAt;
  if (single_column) columnAt = [&x](size_t i) { return x[0][i]; };
  return WriteResults(
      filepath, rows, [&x](size_t i) { return std::span<const double>(x[i]); }, columnAt, y, highPrecision, ypred,
      labels, thedates.size(), [&thedates](size_t i) { return std::string_view(thedates[i]); });
}

core::Status SaveDataToCSVCol(const std::string& filepath, const RowMatrix& x, const std::vector<double>& y,
                              bool highPrecision, const std::vector<double>& ypred,
                              const std::vector<std::string>& labels, const RowLabels& thedates,
                              size_t first_label) {
  const size_t label_count = thedates.size() > first_label ? thedates.size() - first_label : 0;
  return WriteResults(
      filepath, x.size(), [&x](size_t i) { return x[i]; }, {}, y, highPrecision, ypred, labels, label_count,
      [&](size_t i) { return thedates[first_label + i]; });
}

}  // namespace base
