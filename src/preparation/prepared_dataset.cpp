#include "preparation/prepared_dataset.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "core/console.h"
#include "core/textcase.h"
#include "data/data_budget.h"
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

// Splits rows into d's training and test rows, each row's inputs once as a
// row and once in a column, as the numeric loader does.
void Split(base::Dataset& d, base::RowMatrix rows, size_t ntrain) {
  const auto middle = static_cast<std::ptrdiff_t>(ntrain);
  d.YTrain.assign(d.y.begin(), d.y.begin() + middle);
  d.YTest.assign(d.y.begin() + middle, d.y.end());
  const size_t width = rows.width();
  d.xcols.assign(width, {});
  d.xtestcols.assign(width, {});
  for (size_t r = 0; r < rows.size(); ++r) {
    base::Columns& columns = r < ntrain ? d.xcols : d.xtestcols;
    for (size_t c = 0; c < width; ++c) columns[c].push_back(rows[r][c]);
  }
  d.XTest = rows.Slice(ntrain, rows.size());
  rows.KeepFirst(ntrain);
  d.XTrain = std::move(rows);
}

// What one prepared row costs the dataset: its inputs as a row and in the
// columns, its target three times (all, the split, the scores' copy) and its
// label.
size_t PreparedRowBytes(size_t inputs, size_t label_bytes) {
  constexpr size_t kVectorOverhead = 16 + sizeof(std::vector<double>);
  return inputs * 2 * sizeof(double) + 2 * kVectorOverhead + 3 * sizeof(double) + sizeof(std::string) +
         (label_bytes > 15 ? label_bytes + 1 : 0);
}

// What the first pass over a raw file learns: where the target is, the
// inputs' names and kinds, and how many rows have a target.
struct Scan {
  size_t dep = 0;
  std::vector<std::string> names;
  std::vector<ColumnKind> kinds;
  size_t kept = 0;
  size_t left_out = 0;
};

const core::Status& NoExamples() {
  static const core::Status kNoExamples =
      core::Error("ERROR: Training set has no valid examples (either for x or y or both)");
  return kNoExamples;
}

// The raw input cells of a row: every field but the label's and the target's.
void InputCells(const std::vector<std::string>& fields, size_t dep, std::vector<std::string_view>& cells) {
  cells.clear();
  for (size_t c = 1; c < fields.size(); ++c) {
    if (c != dep) cells.emplace_back(fields[c]);
  }
}

// The first pass; on failure *failed says why.
std::optional<Scan> ScanFile(const RawRows& rows, const std::string& filepath, const std::string& depvar,
                             PreparedData* failed) {
  const std::vector<std::string>& header = rows.header();
  Scan scan;
  scan.dep = core::FindName(header, depvar);
  if (scan.dep == header.size()) {
    *failed = Failed(core::Error("ERROR: Dependent variable not found"),
                     filepath + ": no column \"" + console::Excerpt(depvar) + "\" in the header");
    return std::nullopt;
  }
  if (scan.dep == 0) {
    *failed = Failed(NoExamples(), filepath + ": the dependent variable \"" + console::Excerpt(depvar) +
                                       "\" names the first column, which holds row labels");
    return std::nullopt;
  }
  if (header.size() < 3) {
    *failed = Failed(NoExamples(), filepath + ": no input column besides the row labels and the dependent column");
    return std::nullopt;
  }
  for (size_t c = 1; c < header.size(); ++c) {
    if (c != scan.dep) scan.names.push_back(header[c]);
  }
  scan.kinds.assign(scan.names.size(), ColumnKind::kNumeric);
  std::vector<std::string_view> cells;
  const core::Status read = rows.ForEach([&](const std::vector<std::string>& fields, int line) {
    const std::string& target = fields[scan.dep];
    if (IsMissingCell(target)) {
      ++scan.left_out;
      return core::Status::Ok();
    }
    double value = 0;
    if (!ReadNumberCell(target, &value)) {
      return core::Error(filepath + " line " + std::to_string(line) + ": the dependent column \"" +
                         Shown(header[scan.dep]) + "\" holds \"" + Shown(target) + "\", which is no number");
    }
    ++scan.kept;
    InputCells(fields, scan.dep, cells);
    for (size_t c = 0; c < cells.size(); ++c) {
      if (!KeepsColumnNumeric(cells[c])) scan.kinds[c] = ColumnKind::kCategorical;
    }
    return core::Status::Ok();
  });
  if (!read.ok()) {
    *failed = Failed(NoExamples(), read.message());
    return std::nullopt;
  }
  if (scan.kept == 0) {
    *failed = Failed(NoExamples(), filepath + ": no data rows with a target value below the header");
    return std::nullopt;
  }
  return scan;
}

}  // namespace

PreparedData LoadPreparedDataset(const std::string& filepath, const std::string& depvar, double split) {
  core::Result<RawRows> opened = RawRows::Open(filepath);
  if (!opened.ok()) return Failed(opened.status(), opened.message());
  std::optional<RawRows> text(std::move(opened).value());
  const RawRows& rows = *text;
  PreparedData out;
  const std::optional<Scan> scan = ScanFile(rows, filepath, depvar, &out);
  if (!scan) return out;

  // Second pass: the training rows teach the fill values and the levels.
  const size_t ntrain = TrainingRows(scan->kept, split);
  PreparationLearner learner(scan->names, scan->kinds);
  std::vector<std::string_view> cells;
  size_t row = 0;
  (void)rows.ForEach([&](const std::vector<std::string>& fields, int) {
    if (row >= ntrain || IsMissingCell(fields[scan->dep])) return core::Status::Ok();
    InputCells(fields, scan->dep, cells);
    learner.Add(cells);
    ++row;
    return core::Status::Ok();
  });
  out.preparation = std::move(learner).Finish();
  if (out.preparation.width() == 0) return Failed(NoExamples(), filepath + ": the training rows hold no input value");

  // Third pass: every row with a target, prepared, within the data budget
  // beside the text.
  base::RowMatrix all_rows;
  out.data.reservation = std::make_shared<base::DataReservation>();
  base::DataReservation& reservation = *out.data.reservation;
  size_t held = 0;
  const core::Status prepared = rows.ForEach([&](const std::vector<std::string>& fields, int) {
    const std::string& target = fields[scan->dep];
    if (IsMissingCell(target)) return core::Status::Ok();
    held += PreparedRowBytes(out.preparation.width(), fields[0].size());
    // A little ahead, so that the budget is not asked at every row.
    if (held > reservation.bytes() && !reservation.GrowTo(held + held / 8) && !reservation.GrowTo(held)) {
      return core::ResourceExhaustedError("");
    }
    InputCells(fields, scan->dep, cells);
    ASSIGN_OR_RETURN(std::vector<double> inputs, out.preparation.Apply(cells));
    double value = 0;
    (void)ReadNumberCell(target, &value);
    all_rows.Append(inputs);
    out.data.y.push_back(value);
    out.data.thedates.push_back(fields[0]);
    return core::Status::Ok();
  });
  if (prepared.code() == core::StatusCode::kResourceExhausted) {
    // The text goes first, so that the reason counts only other trainings'
    // shares as theirs.
    text.reset();
    const std::string reason = base::OverDataLimitText(filepath, reservation);
    return Failed(core::ResourceExhaustedError(reason), reason);
  }
  if (!prepared.ok()) return Failed(prepared, filepath + ": " + prepared.message());
  out.left_out = scan->left_out;
  const std::vector<std::string>& header = rows.header();
  out.data.labels.push_back(header[0]);
  for (std::string& name : out.preparation.InputNames()) out.data.labels.push_back(std::move(name));
  Split(out.data, std::move(all_rows), ntrain);
  out.fieldnames = header[0];
  for (const std::string& name : scan->names) out.fieldnames += "," + name;
  return out;
}

bool ReadsRawFile(const std::string& filepath, const std::string& depvar) {
  core::Result<RawRows> opened = RawRows::Open(filepath);
  if (!opened.ok()) return false;
  PreparedData failed;
  return ScanFile(*opened, filepath, depvar, &failed).has_value();
}

}  // namespace preparation
