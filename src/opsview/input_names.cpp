/*
 * Splits a record's comma-separated field names and settles which names stand beside a model's
 * numbers.
 */
#include "opsview/input_names.h"

namespace opsview {

std::vector<std::string> InputNamesOf(const std::string& fieldnames) {
  std::vector<std::string> fields;
  size_t start = 0;
  // start may equal the size, so a trailing comma still yields a last, empty field: "id,a," gives
  // the inputs "a" and "".
  while (!fieldnames.empty() && start <= fieldnames.size()) {
    size_t end = fieldnames.find(',', start);
    if (end == std::string::npos) end = fieldnames.size();
    fields.push_back(fieldnames.substr(start, end - start));
    start = end + 1;
  }
  if (fields.empty()) return fields;
  return {fields.begin() + 1, fields.end()};
}

std::vector<std::string> InputNames(const std::vector<std::string>& inputs, size_t count) {
  if (inputs.size() == count) return inputs;
  std::vector<std::string> names;
  for (size_t i = 1; i <= count; ++i) names.push_back("x" + std::to_string(i));
  return names;
}

}  // namespace opsview
