/*
 * Compares how many values a request holds with how many inputs the model's record names. Both are
 * counted by commas, so an empty value still counts: "1,,3" holds three.
 */
#include "predict/input_count.h"

#include <algorithm>

namespace predict {
namespace {

size_t CountValues(const std::string& text) {
  if (text.empty()) return 0;
  return static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
}

std::string Values(size_t count) {
  return std::to_string(count) + (count == 1 ? " input value" : " input values");
}

}  // namespace

core::Status CheckInputCount(const std::string& inputdata, const std::string& fieldnames) {
  if (fieldnames.empty()) return core::Status::Ok();
  const size_t pos = fieldnames.find(',');
  // Cutting after the first comma drops the label: "Date,a,b" leaves "a,b", so two values are
  // wanted. A label alone wants none, and then only an empty inputdata passes.
  const std::string inputs = pos == std::string::npos ? "" : fieldnames.substr(pos + 1);
  const size_t wanted = CountValues(inputs);
  const size_t given = CountValues(inputdata);
  if (given == wanted) return core::Status::Ok();
  return core::Error("The model takes " + Values(wanted) + " (" + inputs + ") but inputdata holds " +
                     Values(given));
}

}  // namespace predict
