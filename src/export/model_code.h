// Each family's raw prediction (before the service rounds and checks it) as
// steps over the inputs x[0] .. x[inputs - 1], read from the stored model
// file: the linear families as their coefficients, logistic as its
// probability, the network as its weights and layers, formula and boosting
// models as their arithmetic. An error when the model cannot be read, does
// not fit the number of inputs, or holds something that cannot be written as
// arithmetic.
#pragma once

#include <cstddef>
#include <string>

#include "core/status.h"
#include "export/code.h"
#include "families/registry/family_registry.h"

namespace modelexport {

struct StoredModelFile {
  std::string path;        // the sealed model file
  std::string passphrase;  // opens it
  size_t inputs = 0;       // the record's number of inputs
};

core::Result<Code> LinearGradientCode(const StoredModelFile& file);
core::Result<Code> LeastSquaresCode(const StoredModelFile& file);
core::Result<Code> RidgeCode(const StoredModelFile& file);
core::Result<Code> LogisticCode(const StoredModelFile& file);
core::Result<Code> NetworkCode(const StoredModelFile& file);
// Formula ("vanilla") and boosting model files alike.
core::Result<Code> FormulaCode(const StoredModelFile& file);

// The builder for family's models.
core::Result<Code> RawPredictionCode(const families::FamilyEntry& family, const StoredModelFile& file);

}  // namespace modelexport
