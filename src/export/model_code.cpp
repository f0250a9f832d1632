/*
 * Picks the builder by the address of the family's registry entry, not by its name or contents, so
 * a copy of an entry matches no branch and ends in the error.
 */
#include "export/model_code.h"

namespace modelexport {

core::Result<Code> RawPredictionCode(const families::FamilyEntry& family, const StoredModelFile& file) {
  if (&family == &families::kLinearGradient) return LinearGradientCode(file);
  if (&family == &families::kLinear) return LeastSquaresCode(file);
  if (&family == &families::kRidge) return RidgeCode(file);
  if (&family == &families::kLogistic) return LogisticCode(file);
  if (&family == &families::kNeural) return NetworkCode(file);
  if (&family == &families::kSymreg || &family == &families::kBoosting) return FormulaCode(file);
  return core::Error(std::string("models of the family ") + family.display_name + " cannot be exported");
}

}  // namespace modelexport
