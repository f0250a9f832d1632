#include "data/dataset.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <string_view>

#include "core/console.h"
#include "core/files.h"
#include "core/numtext.h"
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

// Reads the rows of text into d, which is left partly filled on failure. Two
// failures keep their fixed error text; *cause then says what exactly is wrong.
core::Status ReadRows(const std::string& path, std::string_view text, const std::string& depvar, double split,
                      Dataset* d, std::string* cause) {
  auto where = [&path](int line) { return path + " line " + std::to_string(line) + ": "; };
  algoutils::csv::Reader reader(text);
  algoutils::csv::Record header;
  if (!reader.Next(&header)) {
    if (!reader.status().ok()) return core::Error(path + " " + reader.status().message());
    return core::Error(path + ": the file is empty, it has no header");
  }

  // One header names the dependent column (core::FindName: an exact match
  // before one that ignores letter case); any other column of the same name
  // is an ordinary input.
  const size_t no_column = header.fields.size();
  const size_t dep = core::FindName(header.fields, depvar);
  for (size_t i = 0; i < header.fields.size(); ++i) {
    if (i != dep) d->labels.push_back(header.fields[i]);
  }
  if (dep == no_column) {
    *cause = path + ": no column \"" + depvar + "\" in the header, whose columns are " + ColumnList(header.fields);
    return core::Error("ERROR: Dependent variable not found");
  }

  algoutils::csv::Record row;
  while (reader.Next(&row)) {
    if (row.fields.size() != header.fields.size()) {
      return core::Error(where(row.line) + std::to_string(row.fields.size()) +
                         " fields where the header has " + std::to_string(header.fields.size()));
    }
    d->thedates.push_back(row.fields[0]);
    std::vector<double> inputs;
    inputs.reserve(row.fields.size());
    for (size_t c = 1; c < row.fields.size(); ++c) {
      double value = 0;
      const std::errc ec = ParseNumber(row.fields[c], &value);
      if (ec != std::errc()) {
        const std::string quoted =
            "\"" + Shown(row.fields, c) + "\" in column \"" + Shown(header.fields, c) + "\"";
        return core::Error(where(row.line) + (ec == std::errc::result_out_of_range
                                                  ? quoted + " is out of range"
                                                  : "cannot read " + quoted + " as a number"));
      }
      if (c == dep) {
        d->y.push_back(value);
      } else {
        inputs.push_back(value);
      }
    }
    d->x.push_back(std::move(inputs));
  }
  if (!reader.status().ok()) return core::Error(path + " " + reader.status().message());

  // A dependent column that names the label column leaves y empty.
  if (d->x.empty() || d->x[0].empty() || d->y.empty()) {
    if (d->x.empty()) {
      *cause = path + ": no data rows below the header";
    } else if (d->y.empty()) {
      *cause = path + ": the dependent variable \"" + depvar + "\" names the first column, which holds row labels";
    } else {
      *cause = path + ": no input column besides the row labels and \"" + Shown(header.fields, dep) + "\"";
    }
    return core::Error("ERROR: Training set has no valid examples (either for x or y or both)");
  }

  const size_t ntrain = TrainingRowCount(d->y.size(), split);
  const size_t inputs = d->x[0].size();
  d->xcols.assign(inputs, {});
  d->xtestcols.assign(inputs, {});
  for (size_t r = 0; r < d->x.size(); ++r) {
    Columns& columns = r < ntrain ? d->xcols : d->xtestcols;
    for (size_t c = 0; c < inputs; ++c) columns[c].push_back(d->x[r][c]);
  }
  d->XTrain.assign(d->x.begin(), d->x.begin() + static_cast<std::ptrdiff_t>(ntrain));
  d->XTest.assign(d->x.begin() + static_cast<std::ptrdiff_t>(ntrain), d->x.end());
  d->YTrain.assign(d->y.begin(), d->y.begin() + static_cast<std::ptrdiff_t>(ntrain));
  d->YTest.assign(d->y.begin() + static_cast<std::ptrdiff_t>(ntrain), d->y.end());
  return core::Status::Ok();
}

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
  core::Result<std::string> text = core::ReadFileAtMost(filepath, core::kMaxDataFileBytes);
  if (!text.ok()) {
    console::PrintLine("ERROR Opening File:  " + text.message());
    return Failed(text.status());
  }
  Dataset d;
  std::string cause;
  core::Status status = ReadRows(filepath, *text, depvar, split, &d, &cause);
  if (!status.ok()) return Failed(std::move(status), std::move(cause));
  return d;
}

core::Status SaveDataToCSVCol(const std::string& filepath, const Rows& x, const std::vector<double>& y,
                              bool highPrecision, const std::vector<double>& ypred,
                              const std::vector<std::string>& labels,
                              const std::vector<std::string>& thedates) {
  auto fail = [](const std::string& error) {
    console::PrintLine(error);
    return core::Error(error);
  };
  struct stat info {};
  if (::stat(filepath.c_str(), &info) != 0 && errno != ENOENT) {
    return fail(core::OsErrorText("stat " + filepath, errno));
  }

  // One list holding one value per row is a single input column; with a
  // single test row of several inputs the lengths tell the two forms apart.
  const bool single_column = x.size() == 1 && x[0].size() == y.size();
  const size_t rows = single_column ? x[0].size() : x.size();
  if (y.size() < rows || ypred.size() < rows || thedates.size() < rows) {
    return fail("SaveDataToCSVCol " + filepath + ": " + std::to_string(rows) + " rows of inputs but " +
                std::to_string(y.size()) + " actual values, " + std::to_string(ypred.size()) +
                " predictions and " + std::to_string(thedates.size()) + " row labels");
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
    if (single_column) {
      fields = {thedates[i], number(x[0][i])};
    } else {
      if (!x[i].empty()) fields.push_back(thedates[i]);
      for (double v : x[i]) fields.push_back(number(v));
    }
    fields.push_back(number(y[i]));
    fields.push_back(number(ypred[i]));
    out += algoutils::csv::FormatRecord(fields);
  }

  core::Status written = core::WriteFileAtomic(filepath, out, 0666);
  if (!written.ok()) return fail(written.message());
  return core::Status::Ok();
}

}  // namespace base
