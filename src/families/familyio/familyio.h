// Text shared by the model families: the input row of a prediction request,
// the one-line parameter files ("<name>,<value>,mape,<accuracy>") and the
// default text form of value lists printed to standard output.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "data/row_matrix.h"

namespace familyio {

using Rows = std::vector<std::vector<double>>;

// A decimal number ("2", "-1.5", "+3", "1e-3", "inf", "NaN"), the whole text
// and nothing else; nullopt otherwise.
std::optional<double> ParseNumber(std::string_view text);

// One row of input values sent as text: split at "," with each piece read as
// a number, a piece that does not read counting as 0. "" gives one value 0.
std::vector<double> ReadInputValues(std::string_view text);

// The tuning value and accuracy a family stored after its best training.
struct StoredParams {
  double value = 0;
  double accuracy = 0;
};

// Reads a parameter file up to its first line end. nullopt when the file
// cannot be opened (no earlier training); an error when the line has fewer
// than four fields or field 2 or 4 is not a number.
core::Result<std::optional<StoredParams>> ReadParamFile(const std::string& path);

// Writes "<name>,%.3f,mape,%.3f" without a line end, replacing the file
// atomically; a new file gets 0666 less the file-creation mask.
core::Status WriteParamFile(const std::string& path, std::string_view name, double value, double mape);

// The parameter file of the families that keep a tuning text after their
// accuracy: "mape,<accuracy %.3f>\n<tuning text>", replacing the file
// atomically; a new file gets 0666 less the file-creation mask.
core::Status WriteTuningFile(const std::string& path, double accuracy, std::string_view tuning);

// Such a file whose tuning is one text (the formula families' JSON
// configurations), as read: the first line with its blanks trimmed, whether
// it has a second field and that field as a number (0 when it does not read
// as one), and the tuning: what follows the file's last line end ("" when it
// has none). An error only when the file cannot be read.
struct TuningText {
  std::string first_line;
  bool has_accuracy = false;
  double accuracy = 0;
  std::string tuning;
};
core::Result<TuningText> ReadTuningText(const std::string& path);

// Such a file whose tuning is one line of numbers: the accuracy, the second
// field of the first line, and every number of the last line that holds
// anything (fields that do not read as numbers are skipped).
struct TuningLine {
  double accuracy = 0;
  std::vector<double> values;
};
// nullopt when the file cannot be opened (no earlier training); an error when
// the first line holds no accuracy.
core::Result<std::optional<TuningLine>> ReadTuningLine(const std::string& path);

// The accuracy of a candidate's predictions of the test rows: the forecast
// accuracy, except that exactly two test rows score algoutils::kNoAccuracy, so
// that such a split stores nothing. The forecast accuracy prints its console
// lines; with two rows it is still measured (and printed) only when
// measure_two_rows is set, as the linear families do.
double CandidateAccuracy(const std::vector<double>& ytest, const std::vector<double>& predictions,
                         double searchtuner, bool measure_two_rows = false);

// "[1 2.5 3]", numbers in the default text form.
std::string ListText(const std::vector<double>& values);
std::string ListText(std::span<const double> values);
// "[[1 2] [3 4]]".
std::string RowsText(base::RowsView rows);
// Dumps head followed by RowsText(rows) as one console line (console::Dump),
// written a piece at a time so that the text of many rows is never held whole.
void DumpRows(std::string_view head, base::RowsView rows);
// The same for count rows whose texts (ListText) rowText gives one by one.
void DumpRowTexts(std::string_view head, size_t count, const std::function<std::string(size_t)>& rowText);

// Whether every row has exactly width values.
bool AllRowsHaveWidth(base::RowsView rows, size_t width);

// Why rows and their targets (or labels: the noun the text uses) cannot be
// trained on together: "<n> training rows for <m> targets, <n> test rows for
// <m> targets" when they differ in number, "every training and test row must
// have <width> values" when a row has another width than width; nullopt when
// they fit.
std::optional<std::string> ShapeProblem(base::RowsView xtrain, const std::vector<double>& ytrain, base::RowsView xtest,
                                        const std::vector<double>& ytest, size_t width,
                                        std::string_view targets = "targets");

}  // namespace familyio
