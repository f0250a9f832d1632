/*
 * Turns numbers into text and back for the families' parameter files, input rows and console
 * dumps, and checks the shape of training data. The file readers share the comma splitting and
 * ParseNumber but differ in strictness: ReadTuningLine and ReadParamFile treat an unreadable file
 * as absent and a bad accuracy as an error, while ReadTuningText does the reverse. Each reader
 * works on views into the text it has read, so that text must outlive them.
 */
#include "families/familyio/familyio.h"

#include <fmt/printf.h>

#include <charconv>

#include "core/console_dump.h"
#include "core/files.h"
#include "core/numtext.h"
#include "data/accuracy.h"
#include "families/familyio/family.h"

namespace familyio {

// The whole text must be one number: "1.5x" and " 1.5" give nullopt, as does "1e999", which is out
// of range. "inf" and "nan" do parse, so an answer need not be finite.
std::optional<double> ParseNumber(std::string_view text) {
  // from_chars takes no leading "+"; a sign after it would be a second sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Answers one value more than there are commas, so each value keeps its position: "1,,x" gives 1,
// 0, 0 and an empty text gives a single 0. Blanks are not trimmed, so " 2" also reads as 0.
std::vector<double> ReadInputValues(std::string_view text) {
  std::vector<double> values;
  for (;;) {
    const size_t comma = text.find(',');
    values.push_back(ParseNumber(text.substr(0, comma)).value_or(0));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return values;
}

// With 2 decimals, 0.126 becomes "0.13" and then the double nearest 0.13.
std::vector<double> RoundedThroughText(std::span<const double> values, int decimals) {
  std::vector<double> rounded;
  rounded.reserve(values.size());
  for (const double value : values) {
    rounded.push_back(ParseNumber(fmt::sprintf("%.*f", decimals, value)).value_or(0));
  }
  return rounded;
}

namespace {

std::string_view TrimLine(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Keeps empty fields and answers at least one, even for an empty text. The fields point into text
// and are valid only as long as it is.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return fields;
}

}  // namespace

// Checks the counts before the widths and describes the first mismatch; nullopt means the data
// fits.
std::optional<std::string> ShapeProblem(base::RowsView xtrain, const std::vector<double>& ytrain, base::RowsView xtest,
                                        const std::vector<double>& ytest, size_t width, std::string_view targets) {
  if (xtrain.size() != ytrain.size() || xtest.size() != ytest.size()) {
    return fmt::sprintf("%d training rows for %d %s, %d test rows for %d %s", xtrain.size(), ytrain.size(), targets,
                        xtest.size(), ytest.size(), targets);
  }
  if (!AllRowsHaveWidth(xtrain, width) || !AllRowsHaveWidth(xtest, width)) {
    return fmt::sprintf("every training and test row must have %d values", width);
  }
  return std::nullopt;
}

// Two predictions give kNoAccuracy whatever the flag says; measure_two_rows only decides whether
// Forecastaccuracy is still called for them.
double CandidateAccuracy(const std::vector<double>& ytest, const std::vector<double>& predictions,
                         double searchtuner, bool measure_two_rows) {
  constexpr size_t kTwoRows = 2;
  if (predictions.size() == kTwoRows && !measure_two_rows) return algoutils::kNoAccuracy;
  const double accuracy = algoutils::Forecastaccuracy(ytest, predictions, searchtuner);
  return predictions.size() == kTwoRows ? algoutils::kNoAccuracy : accuracy;
}

// The accuracy is rounded to three decimals, so 0.91284 is stored as 0.913 and a later reader sees
// only that. The tuning text follows unchanged.
core::Status WriteTuningFile(const std::string& path, double accuracy, std::string_view tuning) {
  return core::WriteFileAtomic(path, fmt::sprintf("mape,%.3f\n", accuracy) + std::string(tuning), 0666);
}

// Takes the accuracy from the first line and the values from the last: "mape,0.912", then "a,b",
// then "10,0.5" gives 0.912 with 10 and 0.5.
core::Result<std::optional<TuningLine>> ReadTuningLine(const std::string& path) {
  auto content = core::ReadFile(path);
  if (!content.ok()) return std::optional<TuningLine>();
  std::string_view text = *content;
  const size_t lineEnd = text.find('\n');
  const std::vector<std::string_view> head = SplitAtCommas(TrimLine(text.substr(0, lineEnd)));
  const auto accuracy = head.size() >= 2 ? ParseNumber(TrimLine(head[1])) : std::nullopt;
  if (!accuracy) return core::Error(fmt::sprintf("parameter file %s: no stored accuracy in its first line", path));

  // Trimming before the search for the last break keeps a final newline from making the last line
  // empty. A file of one line leaves rest empty and so gives no values.
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : TrimLine(text.substr(lineEnd + 1));
  const size_t lastBreak = rest.rfind('\n');
  if (lastBreak != std::string_view::npos) rest = rest.substr(lastBreak + 1);
  TuningLine tuning{*accuracy, {}};
  for (std::string_view field : SplitAtCommas(rest)) {
    // Fields that are not numbers are skipped, not set to 0, so later values move up: "10,x,3"
    // gives 10 and 3.
    if (auto value = ParseNumber(TrimLine(field))) tuning.values.push_back(*value);
  }
  return std::optional<TuningLine>(std::move(tuning));
}

// A second field that is not a number still sets has_accuracy, with an accuracy of 0. The tuning
// is the untrimmed text after the last newline, so it is empty when the file ends in one.
core::Result<TuningText> ReadTuningText(const std::string& path) {
  ASSIGN_OR_RETURN(const std::string text, core::ReadFile(path));
  TuningText read;
  const char* blanks = " \t\r\n\v\f";
  const std::string_view head = std::string_view(text).substr(0, text.find('\n'));
  const size_t first = head.find_first_not_of(blanks);
  if (first != std::string_view::npos) {
    read.first_line = std::string(head.substr(first, head.find_last_not_of(blanks) - first + 1));
  }
  const size_t comma = read.first_line.find(',');
  if (comma != std::string::npos) {
    read.has_accuracy = true;
    const size_t next = read.first_line.find(',', comma + 1);
    // Without a second comma next is npos and the length becomes huge, which substr cuts at the
    // end of the line. In "mape,0.9,x" the commas are at 4 and 8, giving a length of 3.
    read.accuracy = ParseNumber(std::string_view(read.first_line).substr(comma + 1, next - comma - 1)).value_or(0);
  }
  const size_t lastEnd = text.rfind('\n');
  if (lastEnd != std::string::npos) read.tuning = text.substr(lastEnd + 1);
  return read;
}

core::Result<std::optional<StoredParams>> ReadParamFile(const std::string& path) {
  auto content = core::ReadFile(path);
  if (!content.ok()) return std::optional<StoredParams>();
  std::string_view line = *content;
  line = line.substr(0, line.find('\n'));

  // Fields count by position and are not trimmed: "k,3.000,mape,0.912" gives 3 and 0.912, but a
  // carriage return at the end of the line would spoil the fourth.
  const std::vector<std::string_view> fields = SplitAtCommas(line);
  if (fields.size() < 4) {
    return core::Error(fmt::sprintf("parameter file %s holds %d fields, not 4", path, fields.size()));
  }
  const auto value = ParseNumber(fields[1]);
  const auto mape = ParseNumber(fields[3]);
  if (!value || !mape) {
    return core::Error(fmt::sprintf("parameter file %s: field 2 or 4 is not a number", path));
  }
  return std::optional<StoredParams>(StoredParams{*value, *mape});
}

// The name goes in as it is, so it must hold no comma or newline, or ReadParamFile would pick the
// wrong fields.
core::Status WriteParamFile(const std::string& path, std::string_view name, double value, double mape) {
  return core::WriteFileAtomic(path, fmt::sprintf("%s,%.3f,mape,%.3f", name, value, mape), 0666);
}

std::string ListText(const std::vector<double>& values) { return ListText(std::span<const double>(values)); }

std::string ListText(std::span<const double> values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += core::FormatV(values[i]);
  }
  return text + "]";
}

std::string RowsText(base::RowsView rows) {
  std::string text = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += ' ';
    text += ListText(rows[i]);
  }
  return text + "]";
}

// Capturing rows by reference is enough because DumpRowTexts makes its calls before it returns.
void DumpRows(std::string_view head, base::RowsView rows) {
  DumpRowTexts(head, rows.size(), [&rows](size_t i) { return ListText(rows[i]); });
}

void DumpRowTexts(std::string_view head, size_t count, const std::function<std::string(size_t)>& rowText) {
  // Leaving here spares the cost of building row texts when dumps are off.
  if (!console::DumpsEnabled()) return;
  constexpr size_t kPiece = size_t{1} << 16;
  std::string piece(head);
  piece += '[';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) piece += ' ';
    piece += rowText(i);
    // Handing the text on once it reaches 65536 bytes bounds the buffer to about that plus one
    // row, however many rows there are.
    if (piece.size() >= kPiece) {
      console::DumpRaw(piece);
      piece.clear();
    }
  }
  piece += "]\n";
  console::DumpRaw(piece);
}

// Uneven rows fail for any width; otherwise the loop stops at the first row of another width, and
// with no rows it refuses nothing.
bool AllRowsHaveWidth(base::RowsView rows, size_t width) {
  if (rows.Uneven()) return false;
  for (const auto& row : rows) {
    if (row.size() != width) return false;
  }
  return true;
}

}  // namespace familyio
