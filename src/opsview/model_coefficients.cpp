/*
 * Reads one model file and pairs its numbers with input names for display. The suffix of the model
 * name picks the family and with it the file reader. Each branch asks InputNames for as many names
 * as there are weights in the file, so names and weights always match in number. Gradient-descent
 * weights are also converted to the inputs' own units, and the scaled ones are kept beside them.
 */
#include "opsview/model_coefficients.h"

#include <string_view>

#include "families/lineargradient/lineargradient.h"
#include "families/lineargradient/model_file.h"
#include "families/linearregression/coefficient_file.h"
#include "families/linearregression/linearregression.h"
#include "families/ridgereg/model_file.h"
#include "families/ridgereg/ridgereg.h"
#include "modelfiles/names.h"
#include "opsview/input_names.h"

namespace opsview {
namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

core::Result<NamedCoefficients> ReadCoefficients(const std::string& folder, const std::string& model_name,
                                                 const std::vector<std::string>& inputs,
                                                 const std::string& passphrase) {
  if (!modelfiles::IsSafeName(model_name) || model_name.empty()) return core::Error("no such model");
  const std::string path = modelfiles::PathIn(folder, model_name);
  NamedCoefficients named;
  if (EndsWith(model_name, lineargradient::kModelSuffix)) {
    core::Result<lineargd::PredictSlice> read = lineargradient::ReadModel(path, passphrase);
    if (!read.ok()) return read.status();
    // The model weighs inputs scaled to (x - mean) / range; per unit of each
    // input that is weight / range, and the intercept takes the means in.
    named.family = "gradient descent";
    const std::vector<std::string> names = InputNames(inputs, read->M.size());
    double intercept = read->Theta[0];
    // Theta[0] is the intercept, so the weight of input j sits at j + 1. With Theta {10, 4}, mean
    // 3 and range 2 the intercept becomes 10 - 4 * 3 / 2 = 4 and the weight 4 / 2 = 2; for x = 5
    // both forms give 14.
    for (size_t j = 0; j < read->M.size(); ++j) intercept -= read->Theta[j + 1] * read->M[j] / read->S[j];
    named.values.emplace_back("intercept", intercept);
    for (size_t j = 0; j < read->M.size(); ++j) {
      named.values.emplace_back(names[j], read->Theta[j + 1] / read->S[j]);
      named.scaling.push_back({names[j], read->Theta[j + 1], read->M[j], read->S[j]});
    }
    named.scaled_intercept = read->Theta[0];
    return named;
  }
  if (EndsWith(model_name, linearregression::kModelSuffix)) {
    core::Result<std::vector<double>> read = linearregression::ReadModel(path, passphrase);
    if (!read.ok()) return read.status();
    // An empty list has to be refused before element 0 is read and before size() - 1 is taken,
    // which would wrap around.
    if (read->empty()) return core::Error("the model holds no coefficients");
    named.family = "least squares";
    named.values.emplace_back("intercept", (*read)[0]);
    const std::vector<std::string> names = InputNames(inputs, read->size() - 1);
    for (size_t i = 1; i < read->size(); ++i) named.values.emplace_back(names[i - 1], (*read)[i]);
    return named;
  }
  if (EndsWith(model_name, ridgereg::kModelSuffix)) {
    core::Result<std::vector<double>> read = ridgereg::ReadModel(path, passphrase);
    if (!read.ok()) return read.status();
    named.family = "ridge";
    // Here the numbers are all input weights with no intercept in front, so names and values share
    // one index and no "intercept" entry is added.
    const std::vector<std::string> names = InputNames(inputs, read->size());
    for (size_t i = 0; i < read->size(); ++i) named.values.emplace_back(names[i], (*read)[i]);
    return named;
  }
  return core::Error("coefficients are shown for gradient-descent, least-squares and ridge models only");
}

}  // namespace opsview
