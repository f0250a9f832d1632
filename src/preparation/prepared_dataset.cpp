#include "preparation/prepared_dataset.h"

#include <cmath>

#include "core/console.h"
#include "core/textcase.h"
#include "preparation/cells.h"
#include "preparation/raw_table.h"

namespace preparation {
namespace {

// A cell as an error may quote it: nothing of a settings line ("=").
std::string Shown(const std::string& cell) {
  return cell.find('=') != std::string::npos ? console::kWithheld : console::Excerpt(cell);
}

PreparedData Failed(core::Status error, std::string cause) {
  PreparedData failed;
  failed.data.error = std::move(error);
  failed.data.cause = std::move(cause);
  return failed;
}

// The split the numeric loader makes: ceil(rows * split) training rows.
size_t TrainingRows(size_t rows, double split) {
  const double wanted = std::ceil(static_cast<double>(rows) * split);
  return wanted > 0 ? std::min(rows, static_cast<size_t>(wanted)) : 0;
}

void Split(base::Dataset& d, size_t ntrain) {
  const auto middle = static_cast<std::ptrdiff_t>(ntrain);
  d.XTrain.assign(d.x.begin(), d.x.begin() + middle);
  d.XTest.assign(d.x.begin() + middle, d.x.end());
  d.YTrain.assign(d.y.begin(), d.y.begin() + middle);
  d.YTest.assign(d.y.begin() + middle, d.y.end());
  const size_t width = d.x.empty() ? 0 : d.x[0].size();
  d.xcols.assign(width, {});
  d.xtestcols.assign(width, {});
  for (size_t r = 0; r < d.x.size(); ++r) {
    base::Columns& columns = r < ntrain ? d.xcols : d.xtestcols;
    for (size_t c = 0; c < width; ++c) columns[c].push_back(d.x[r][c]);
  }
}

}  // namespace

PreparedData LoadPreparedDataset(const std::string& filepath, const std::string& depvar, double split) {
  core::Result<RawTable> read = ReadRawTable(filepath);
  if (!read.ok()) return Failed(read.status(), read.message());
  RawTable& table = *read;
  const std::vector<std::string>& header = table.header;
  const size_t dep = core::FindName(header, depvar);
  if (dep == header.size()) {
    return Failed(core::Error("ERROR: Dependent variable not found"),
                  filepath + ": no column \"" + console::Excerpt(depvar) + "\" in the header");
  }
  const core::Status no_examples = core::Error("ERROR: Training set has no valid examples (either for x or y or both)");
  if (dep == 0) {
    return Failed(no_examples, filepath + ": the dependent variable \"" + console::Excerpt(depvar) +
                                   "\" names the first column, which holds row labels");
  }
  if (header.size() < 3) return Failed(no_examples, filepath + ": no input column besides the row labels and the dependent column");

  PreparedData out;
  std::vector<std::string> names;
  for (size_t c = 1; c < header.size(); ++c) {
    if (c != dep) names.push_back(header[c]);
  }
  std::vector<std::vector<std::string>> inputs;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    std::vector<std::string>& row = table.rows[r];
    if (IsMissingCell(row[dep])) {
      ++out.left_out;
      continue;
    }
    double target = 0;
    if (!ReadNumberCell(row[dep], &target)) {
      return Failed(no_examples, filepath + " line " + std::to_string(table.lines[r]) + ": the dependent column \"" +
                                     Shown(header[dep]) + "\" holds \"" + Shown(row[dep]) +
                                     "\", which is no number");
    }
    out.data.y.push_back(target);
    out.data.thedates.push_back(row[0]);
    std::vector<std::string> cells;
    cells.reserve(names.size());
    for (size_t c = 1; c < row.size(); ++c) {
      if (c != dep) cells.push_back(std::move(row[c]));
    }
    inputs.push_back(std::move(cells));
  }
  if (inputs.empty()) return Failed(no_examples, filepath + ": no data rows with a target value below the header");

  const size_t ntrain = TrainingRows(inputs.size(), split);
  out.preparation = Preparation::Learn(names, inputs, ntrain);
  if (out.preparation.width() == 0) return Failed(no_examples, filepath + ": the training rows hold no input value");
  for (const std::vector<std::string>& cells : inputs) {
    const std::vector<std::string_view> views(cells.begin(), cells.end());
    core::Result<std::vector<double>> row = out.preparation.Apply(views);
    if (!row.ok()) return Failed(row.status(), filepath + ": " + row.message());
    out.data.x.push_back(std::move(*row));
  }
  out.data.labels.push_back(header[0]);
  for (std::string& name : out.preparation.InputNames()) out.data.labels.push_back(std::move(name));
  Split(out.data, ntrain);
  out.fieldnames = header[0];
  for (const std::string& name : names) out.fieldnames += "," + name;
  return out;
}

}  // namespace preparation
