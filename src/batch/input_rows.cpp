/*
 * Reads one cell's text as a number, which either joins row.values or leaves them unchanged and
 * puts position, text and problem into row.error.
 */
#include "batch/input_rows.h"

#include "core/blanks.h"
#include "predict/input_row.h"

namespace batch {

bool ReadCell(std::string_view text, size_t input, const std::vector<std::string>& names, InputRow& row) {
  const std::string_view trimmed = core::WithoutBlanks(text);
  double value = 0;
  const std::string problem = predict::InputValueProblem(trimmed, &value);
  if (problem.empty()) {
    row.values.push_back(value);
    return true;
  }
  row.error = "value " + std::to_string(input + 1) + " \"" + std::string(trimmed) + "\"";
  // The name is left out when names has no entry for this input.
  if (input < names.size()) row.error += " (input " + names[input] + ")";
  row.error += " " + problem;
  return false;
}

}  // namespace batch
