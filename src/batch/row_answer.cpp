/*
 * Writes a batch answer as text appended to the caller's string, in CSV or JSON. Begin comes
 * first, then one Predicted or Refused per row, then End. The counters those two raise also decide
 * where JSON needs a comma and supply the closing totals.
 */
#include "batch/row_answer.h"

#include "core/json.h"
#include "core/numtext.h"

namespace batch {
namespace {

// A CSV cell: as it is, or in double quotes (quotes doubled) when it holds a
// separator, a quote or a line end.
void AppendCsvCell(const std::string& text, std::string& out) {
  // Plain text is copied unchanged, while 5" pipe becomes "5"" pipe".
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

const char* ContentTypeOf(RowFormat format) {
  return format == RowFormat::kJson ? "application/json; charset=utf-8" : "text/csv; charset=utf-8";
}

void RowAnswer::Begin(std::string& out) const {
  if (format_ == RowFormat::kJson) {
    out += "{\"Algokey\":" + core::json::Quote(algokey_) + ",\"Algo\":" + core::json::Quote(algo_) +
           ",\"Rows\":[";
    return;
  }
  out += "Row";
  for (const std::string& name : names_) {
    out += ',';
    AppendCsvCell(name, out);
  }
  out += ",Vantaprediction,Error\n";
}

void RowAnswer::CsvCells(const InputRow& row, std::string& out) const {
  out += std::to_string(row.number);
  for (size_t j = 0; j < names_.size(); ++j) {
    out += ',';
    // A short row still gets its separators, so later columns stay aligned: row 3 with the single
    // cell 1.5 for inputs a and b gives "3,1.5,,". Cells beyond the names are dropped.
    if (j < row.cells.size()) AppendCsvCell(row.cells[j], out);
  }
  out += ',';
}

void RowAnswer::JsonRowStart(const InputRow& row, std::string& out) const {
  // Both counters are still zero at the first row, so it gets no comma; callers must raise them
  // after this call.
  if (predicted_ + refused_ > 0) out += ',';
  out += "\n{\"Row\":";
  out += std::to_string(row.number);
}

void RowAnswer::Predicted(const InputRow& row, double value, bool replaced, std::string& out) {
  if (format_ == RowFormat::kJson) {
    JsonRowStart(row, out);
    out += ",\"Vantaprediction\":";
    out += core::FormatJsonNumber(value);
    if (replaced) out += ",\"Replaced\":true";
    out += '}';
  } else {
    CsvCells(row, out);
    out += core::FormatJsonNumber(value);
    // The trailing comma leaves the Error column empty.
    out += ",\n";
  }
  ++predicted_;
  if (replaced) ++replaced_;
}

void RowAnswer::Refused(const InputRow& row, const std::string& error, std::string& out) {
  if (format_ == RowFormat::kJson) {
    JsonRowStart(row, out);
    out += ",\"Error\":" + core::json::Quote(error) + "}";
  } else {
    CsvCells(row, out);
    // Closes the empty prediction column, so the text lands under Error.
    out += ',';
    AppendCsvCell(error, out);
    out += '\n';
  }
  ++refused_;
}

void RowAnswer::End(std::string& out) const {
  // CSV has no closing part, so its totals are not written.
  if (format_ != RowFormat::kJson) return;
  out += "\n],\"Predicted\":" + std::to_string(predicted_) + ",\"Refused\":" + std::to_string(refused_) +
         ",\"Replaced\":" + std::to_string(replaced_) + "}\n";
}

}  // namespace batch
