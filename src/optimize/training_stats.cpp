/*
 * Turns a training CSV into rows of text, and such rows into a JSON document of statistics for
 * each column. Readcsv checks every record against the header and strips two fields from it, which
 * yields the layout Getstats expects: names in row 0, data below, all rows equally wide. Getstats
 * goes column by column, and text becomes numbers only in StatsOfColumn, which leaves the spread
 * to Getstd. Failures travel in the returned values.
 */
#include "optimize/training_stats.h"

#include <cmath>

#include <fmt/printf.h>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/files.h"
#include "core/json.h"
#include "core/numtext.h"
#include "core/textcase.h"
#include "data/csv.h"
#include "optimize/decimal.h"

namespace tarnoptimize {
namespace {

// Drops the field at column and then the first field left (the row label).
std::vector<std::string> WithoutDependentAndLabel(std::vector<std::string> fields, size_t column) {
  // column indexes the full record, so this field goes first; dropping the label before it would
  // shift the index. With {id, y, a, b} and column 1 the steps leave {id, a, b} and then {a, b}.
  fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(column));
  // A record that held only the dependent column is empty by now, and erasing from an empty vector
  // is undefined.
  if (!fields.empty()) fields.erase(fields.begin());
  return fields;
}

struct ColumnStats {
  double min = 0, max = 0, mean = 0, std = 0;
};

// Needs at least one data row and a column that exists in every row; neither is checked here.
// Getstats tests the row count before calling.
ColumnStats StatsOfColumn(const TextRows& rows, size_t column) {
  std::vector<double> values;
  values.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) values.push_back(DecimalOrZero(rows[r][column]));
  ColumnStats stats;
  // Starting from the first value instead of 0 keeps the range right for one-sided columns: 5 and
  // 7 give a minimum of 5.
  stats.min = stats.max = values.front();
  double sum = 0;
  for (double v : values) {
    if (v < stats.min) stats.min = v;
    if (v > stats.max) stats.max = v;
    sum += v;
  }
  stats.mean = sum / static_cast<double>(values.size());
  stats.std = Getstd(values, stats.mean, values.size());
  return stats;
}

}  // namespace

CsvRows Readcsv(const std::string& filename, const std::string& depvar) {
  CsvRows out;
  auto text = core::ReadFileAtMost(filename, core::kMaxDataFileBytes);
  if (!text.ok()) {
    out.error = text.status();
    return out;
  }
  algoutils::csv::Reader reader(*text);
  algoutils::csv::Record header;
  if (!reader.Next(&header)) {
    // Next returns false both at the end of the input and on a malformed record; the reader's
    // status tells the two apart.
    out.error = reader.status().ok() ? core::Error(filename + ": the file is empty, it has no header")
                                     : core::Error(filename + " " + reader.status().message());
    return out;
  }
  // The column training took as the dependent one.
  const size_t column = core::FindName(header.fields, depvar);
  if (column == header.fields.size()) {
    out.missing_column = true;
    out.error = core::Error("the training file " + filename + " has no column named " + depvar);
    return out;
  }
  // The header is copied, not moved, because the loop below still compares each record with its
  // field count.
  out.rows.push_back(WithoutDependentAndLabel(header.fields, column));
  algoutils::csv::Record record;
  while (reader.Next(&record)) {
    // Checked before stripping, since the erase at column has no bounds check of its own and a
    // short record could make it run past the end.
    if (record.fields.size() != header.fields.size()) {
      out.error = core::Error(filename + " line " + std::to_string(record.line) + ": " +
                              std::to_string(record.fields.size()) + " fields where the header has " +
                              std::to_string(header.fields.size()));
      out.rows.clear();
      return out;
    }
    out.rows.push_back(WithoutDependentAndLabel(std::move(record.fields), column));
  }
  // The loop also stops at a malformed record, so without this test the rows read up to there
  // would pass for the whole file.
  if (!reader.status().ok()) {
    out.error = core::Error(filename + " " + reader.status().message());
    out.rows.clear();
  }
  return out;
}

double Getstd(const std::vector<double>& values, double mean, size_t count) {
  double sum = 0;
  for (double v : values) sum += (v - mean) * (v - mean);
  // Divides by count, not count - 1: for 2, 4, 6 around mean 4 the squares sum to 8, giving sqrt(8
  // / 3), about 1.633.
  return std::sqrt(sum / static_cast<double>(count));
}

core::Result<std::string> Getstats(const TextRows& rows, const std::string& /*depvar*/, int /*stretch*/,
                                   int /*epsilon*/, int /*usedeploy*/, int /*ctype*/) {
  if (rows.size() < 2) return core::Error("the training file has no data rows");
  const std::vector<std::string>& names = rows.front();
  std::string descriptive;
  std::string constraints;
  for (size_t k = 0; k < names.size(); ++k) {
    ColumnStats s = StatsOfColumn(rows, k);
    console::Dump(names[k] + " " + core::FormatV(s.min) + " " + core::FormatV(s.max) + " " + core::FormatV(s.std));
    // Quote supplies the surrounding quotes and escaping, which is why the formats below use a
    // bare %s.
    std::string name = core::json::Quote(names[k]);
    if (k > 0) {
      descriptive += ',';
      constraints += ',';
    }
    descriptive += fmt::sprintf(R"({"Variable":%s,"Mean":%.3f,"Min":%.3f,"Max":%.3f,"STD":%.3f})", name, s.mean,
                                s.min, s.max, s.std);
    constraints += fmt::sprintf(R"({"Variable":%s,"Min":%.3f,"Max":%.3f})", name, s.min, s.max);
  }
  return R"({"DescriptiveStats":[)" + descriptive + R"(],"Constraints":[)" + constraints + "]}";
}

}  // namespace tarnoptimize
