/*
 * Splits comma-separated text and turns it into finite doubles, stopping at the first bad value.
 * ReadInputRow trims each piece from Pieces and hands it to InputValueProblem, whose empty answer
 * means the number is ready. The pieces are views, so the text they were cut from must outlive
 * them.
 */
#include "predict/input_row.h"

#include <charconv>
#include <cmath>

#include "core/blanks.h"

namespace predict {
std::vector<std::string_view> Pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t comma = text.find(',');
    // Pushed before the end test so that the last piece counts too: "a,,b" gives "a", "" and "b",
    // and empty text gives one empty piece.
    pieces.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

std::string InputValueProblem(std::string_view text, double* value) {
  std::string_view digits = text;
  // from_chars accepts a leading "-" but no "+", so one "+" is removed here. The second sign is
  // refused, or "+-5" would read as -5.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return "cannot be read as a number";
  }
  if (digits.empty()) return "cannot be read as a number";
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
  if (ec == std::errc::result_out_of_range) return "is out of range";
  if (ec != std::errc() || end != digits.data() + digits.size()) return "cannot be read as a number";
  // from_chars reads "inf" and "nan" successfully, so they have to be caught separately.
  if (!std::isfinite(*value)) return "is not a finite number";
  return "";
}

core::Result<std::vector<double>> ReadInputRow(std::string_view inputdata, std::string_view fieldnames) {
  // The names of the inputs: the record's field names after the label column.
  std::vector<std::string_view> names;
  if (const size_t comma = fieldnames.find(','); comma != std::string_view::npos) {
    names = Pieces(fieldnames.substr(comma + 1));
  }
  std::vector<double> values;
  const std::vector<std::string_view> pieces = Pieces(inputdata);
  values.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view text = core::WithoutBlanks(pieces[i]);
    double value = 0;
    const std::string problem = InputValueProblem(text, &value);
    if (!problem.empty()) {
      std::string error = "inputdata value " + std::to_string(i + 1) + " \"" + std::string(text) + "\"";
      if (i < names.size()) error += " (input " + std::string(names[i]) + ")";
      return core::Error(error + " " + problem);
    }
    values.push_back(value);
  }
  return values;
}

}  // namespace predict
