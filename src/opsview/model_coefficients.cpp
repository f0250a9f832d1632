#include "opsview/model_coefficients.h"

#include <string_view>

#include "families/linearregression/coefficient_file.h"
#include "families/linearregression/linearregression.h"
#include "families/ridgereg/model_file.h"
#include "families/ridgereg/ridgereg.h"
#include "modelfiles/names.h"

namespace opsview {
namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (!text.empty() && start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The input names for count coefficients after the skipped leading ones; the
// field names start with the row label column, which is no input.
std::vector<std::string> InputNames(const std::string& fieldnames, size_t count) {
  std::vector<std::string> fields = Split(fieldnames);
  if (fields.size() == count + 1) return {fields.begin() + 1, fields.end()};
  std::vector<std::string> names;
  for (size_t i = 1; i <= count; ++i) names.push_back("x" + std::to_string(i));
  return names;
}

}  // namespace

core::Result<NamedCoefficients> ReadCoefficients(const std::string& folder, const std::string& model_name,
                                                 const std::string& fieldnames,
                                                 const std::string& passphrase) {
  if (!modelfiles::IsSafeName(model_name) || model_name.empty()) return core::Error("no such model");
  const std::string path = modelfiles::PathIn(folder, model_name);
  NamedCoefficients named;
  if (EndsWith(model_name, linearregression::kModelSuffix)) {
    core::Result<std::vector<double>> read = linearregression::ReadModel(path, passphrase);
    if (!read.ok()) return read.status();
    if (read->empty()) return core::Error("the model holds no coefficients");
    named.family = "least squares";
    named.values.emplace_back("intercept", (*read)[0]);
    const std::vector<std::string> names = InputNames(fieldnames, read->size() - 1);
    for (size_t i = 1; i < read->size(); ++i) named.values.emplace_back(names[i - 1], (*read)[i]);
    return named;
  }
  if (EndsWith(model_name, ridgereg::kModelSuffix)) {
    core::Result<std::vector<double>> read = ridgereg::ReadModel(path, passphrase);
    if (!read.ok()) return read.status();
    named.family = "ridge";
    const std::vector<std::string> names = InputNames(fieldnames, read->size());
    for (size_t i = 0; i < read->size(); ++i) named.values.emplace_back(names[i], (*read)[i]);
    return named;
  }
  return core::Error("coefficients are shown for least-squares and ridge models only");
}

}  // namespace opsview
