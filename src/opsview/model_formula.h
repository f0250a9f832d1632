// The formula of a stored formula model (symbolic regression) or boosting
// model as one line of text, the inputs named by the record's field names:
//
//   a + b            sum, difference, product, quotient as written, operands
//   a * (b - 3)      of the same rank to the right in parentheses, so the text
//                    evaluates in the order the model does
//   sin(a) cos(a) abs(a) square(a) max(a, b) min(a, b) sigmoid(z)
//   (c > 0 ? u : l)  u where c is above 0, else l
//   [Sales (EUR)]    a name that is not a plain word, in brackets
//
// As the model computes it, a quotient whose divisor is exactly 0 is 1 (and
// so is 1 / 0). A boosting model reads "<target mean> - <step 1> * (<formula
// 1>) - ...", a two-class program "(<formula> > 0 ? 1 : 0)".
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace opsview {

struct ModelFormula {
  std::string family;  // "symbolic regression" or "gradient boosting"
  std::string text;
};

// Formulas longer than this are not written out.
inline constexpr size_t kMaxFormulaChars = 200000;

// Opens the formula or boosting model file model_name in folder with the
// passphrase; inputs names the model's inputs in order. An error when the file
// does not open, holds no formula, or reads an input inputs does not name.
core::Result<ModelFormula> ReadFormula(const std::string& folder, const std::string& model_name,
                                       const std::vector<std::string>& inputs, const std::string& passphrase);

}  // namespace opsview
