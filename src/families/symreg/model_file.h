// The sealed model files read by the family's prediction entry. Plain text of
// a file: {"flavor": "vanilla" | "boosting", "model": ...}: a "vanilla" model
// is one formula program (its JSON form), a "boosting" model a gradient-
// boosting model. Sealed with the passphrase the caller hands in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "gp/op/operator.h"
#include "gpestimator/program.h"

namespace symreg {

// What a model file holds: anything that predicts rows given by columns.
class StoredModel {
 public:
  virtual ~StoredModel() = default;
  virtual core::Result<std::vector<double>> Predict(const op::Matrix& X, bool proba) const = 0;
  // Predict of one row given by its values (one column per value).
  virtual core::Result<std::vector<double>> PredictRow(const std::vector<double>& row) const = 0;
};

// The envelope of a model file; empty when Flavor is empty and Model absent.
struct serialModel {
  std::string Flavor;
  std::shared_ptr<const StoredModel> Model;

  bool empty() const { return Flavor.empty() && !Model; }
};

inline constexpr char kVanillaFlavor[] = "vanilla";
inline constexpr char kBoostingFlavor[] = "boosting";

// Seals {"flavor":"vanilla","model":prog} into path. Fails with the encoding
// error (an empty program), or with "Error: encrypting - symreg" when the file
// cannot be sealed. pkey is not used.
core::Status writeProgram(const Program& prog, const std::string& path, const std::string& pkey,
                          const std::string& passphrase);

// Opens the model file at path. Fails when it cannot be opened or its text is
// not an envelope with a text "flavor" and a "model" (a damaged file or
// another passphrase). A model of a known flavor that does not decode, and an
// unknown flavor, give an empty envelope and no error.
core::Result<serialModel> readModel(const std::string& path, const std::string& passphrase);

}  // namespace symreg
