// The linear families and logistic regression: a sum of products in the
// order the families' own predictions add them.
#include <cmath>

#include "export/model_code.h"
#include "families/lineargradient/model_file.h"
#include "families/linearregression/coefficient_file.h"
#include "families/logisticregression/logisticregression.h"
#include "families/logisticregression/model_file.h"
#include "families/ridgereg/model_file.h"

namespace modelexport {
namespace {

// Stops at the first NaN or infinity, and what goes into the message as the plural noun. An empty
// vector passes, so the callers compare sizes before calling this.
core::Status Finite(const std::vector<double>& values, const char* what) {
  for (double v : values) {
    if (!std::isfinite(v))
      return core::Error(std::string("the model's ") + what + " are not all finite numbers");
  }
  return core::Status::Ok();
}

// Element j of the answer is the step number of input j, not a value; the builders combine such
// numbers into further steps.
std::vector<size_t> Inputs(Code& code, size_t inputs) {
  std::vector<size_t> x;
  for (size_t j = 0; j < inputs; ++j) x.push_back(code.Input(j));
  return x;
}

}  // namespace

// The width must match exactly here, while the builders below accept a model with spare
// coefficients. With Theta {1, 2}, M {3}, S {4} and an input of 5, the steps give (5 - 3) / 4 =
// 0.5, then 1 + 2 * 0.5 = 2.
core::Result<Code> LinearGradientCode(const StoredModelFile& file) {
  ASSIGN_OR_RETURN(const lineargd::PredictSlice model, lineargradient::ReadModel(file.path, file.passphrase));
  if (model.M.size() != file.inputs) {
    return core::Error("the model takes " + std::to_string(model.M.size()) + " inputs, its record names " +
                       std::to_string(file.inputs));
  }
  // Theta[0] + sum of Theta[j + 1] * (x[j] - M[j]) / S[j].
  Code code;
  const std::vector<size_t> x = Inputs(code, file.inputs);
  size_t sum = code.Const(model.Theta[0]);
  for (size_t j = 0; j < x.size(); ++j) {
    // Divided by S before Theta is applied: floating-point results depend on the order of the
    // operations, so regrouping could change the last digits.
    const size_t scaled = code.Div(code.Sub(x[j], code.Const(model.M[j])), code.Const(model.S[j]));
    sum = code.Add(sum, code.Mul(code.Const(model.Theta[j + 1]), scaled));
  }
  return code;
}

core::Result<Code> LeastSquaresCode(const StoredModelFile& file) {
  ASSIGN_OR_RETURN(const std::vector<double> c, linearregression::ReadModel(file.path, file.passphrase));
  // Emptiness is tested first because size() - 1 is unsigned and would wrap to a huge number.
  // Spare coefficients pass: with four values and two inputs, 3 >= 2 holds and c[3] goes unused.
  if (c.empty() || c.size() - 1 < file.inputs) {
    return core::Error("the model holds " + std::to_string(c.empty() ? 0 : c.size() - 1) +
                       " input coefficients, its record names " + std::to_string(file.inputs) + " inputs");
  }
  RETURN_IF_ERROR(Finite(c, "coefficients"));
  // c0 + sum of c[i + 1] * x[i].
  Code code;
  const std::vector<size_t> x = Inputs(code, file.inputs);
  size_t sum = code.Const(c[0]);
  for (size_t i = 0; i < x.size(); ++i) sum = code.Add(sum, code.Mul(code.Const(c[i + 1]), x[i]));
  return code;
}

core::Result<Code> RidgeCode(const StoredModelFile& file) {
  ASSIGN_OR_RETURN(const std::vector<double> c, ridgereg::ReadModel(file.path, file.passphrase));
  if (c.size() < file.inputs) {
    return core::Error("the model holds " + std::to_string(c.size()) + " coefficients, its record names " +
                       std::to_string(file.inputs) + " inputs");
  }
  RETURN_IF_ERROR(Finite(c, "coefficients"));
  // sum of x[i] * c[i], no intercept.
  Code code;
  const std::vector<size_t> x = Inputs(code, file.inputs);
  size_t sum = code.Const(0);
  // Coefficient i belongs to input i, without the shift by one that an intercept brings. For c {2,
  // 3} and inputs 4 and 5 the sum runs 0, 8, 23.
  for (size_t i = 0; i < x.size(); ++i) sum = code.Add(sum, code.Mul(x[i], code.Const(c[i])));
  return code;
}

core::Result<Code> LogisticCode(const StoredModelFile& file) {
  ASSIGN_OR_RETURN(const logisticregression::StoredModel model,
                   logisticregression::restoreModel(file.path, file.passphrase));
  const std::vector<double>& theta = model.theta;
  if (theta.empty() || theta.size() - 1 < file.inputs) {
    return core::Error("the model holds " + std::to_string(theta.empty() ? 0 : theta.size() - 1) +
                       " weights, its record names " + std::to_string(file.inputs) + " inputs");
  }
  RETURN_IF_ERROR(Finite(theta, "weights"));
  // The row scaled to unit length (by the model's width, as its
  // predictions scale) unless the model takes rows as they are, then the
  // probability rounded to thousandths.
  Code code;
  std::vector<size_t> x = Inputs(code, file.inputs);
  // The width tested is the model's own, theta without its intercept, which may exceed
  // file.inputs. Scaling replaces all of x before the first product is formed.
  if (model.scales_rows && logisticregression::ScalesRows(theta.size() - 1)) x = code.UnitLength(x);
  size_t z = code.Const(theta[0]);
  for (size_t k = 0; k < x.size(); ++k) z = code.Add(z, code.Mul(code.Const(theta[k + 1]), x[k]));
  code.RoundToThousandths(code.Sigmoid(z));
  return code;
}

}  // namespace modelexport
