// The logistic family's files in the models folder:
//   <model name>          θ as a compact JSON array ([θ0,θ1,...]), sealed; a
//                         model that takes its rows as they are (not scaled
//                         to unit length) as {"unscaled":[θ0,θ1,...]}
//   <model name>_.param   "mape,<accuracy %.3f>\n<rate>,<penalty>,<boundary>"
//                         (each "%.4f", no final line end), plain text
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/status.h"

namespace logisticregression {

// Seals θ into path, replacing an earlier model atomically. Fails with the
// encoding or sealing error.
// scalesRows false: the model takes its rows as they are.
core::Status WriteModel(const std::string& path, const std::vector<double>& theta, const std::string& passphrase,
                        bool scalesRows = true);

// A stored model: θ, and whether a row is scaled to unit length (when it has
// two or more inputs, ScalesRows) before θ applies.
struct StoredModel {
  std::vector<double> theta;
  bool scales_rows = true;
};

// Opens the θ sealed in path. Fails on an empty path, a file that cannot be
// read, and a text that is not a parameter list (which is what a damaged file
// or another passphrase gives); each failure prints its ERROR line.
core::Result<StoredModel> restoreModel(const std::string& path, const std::string& passphrase);
// θ alone, of either form.
core::Result<std::vector<double>> restoreFromFile(const std::string& path, const std::string& passphrase);

// The accuracy and tuning values of the stored model.
struct StoredTuning {
  double accuracy = 0;
  double learningRate = 0;
  double regularization = 0;
  double decisionBoundary = 0;
};

// nullopt when the file cannot be opened (no earlier training). Fails when the
// first line has no number in field 2 or the last line holds fewer than three
// numbers.
core::Result<std::optional<StoredTuning>> readParams(const std::string& path);

// Writes "mape,%.3f", a line end and the tuning line; a new file gets 0666
// less the file-creation mask.
core::Status storeParams(const std::string& path, double mape, const std::string& tuningLine);

}  // namespace logisticregression
