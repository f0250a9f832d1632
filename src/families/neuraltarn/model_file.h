// The network family's files in the models folder:
//   <model name>          the network's dump as compact JSON, sealed
//   <model name>_.param   "mape,<accuracy %.3f>\n" and the tuning line
//                         "<rate>,<momentum>,<alpha>,<weight spread>,<weight mean>,<hidden size>"
//                         (five "%.4f" and one "%d", no final line end), plain text
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/status.h"
#include "nn/cortex/neural.h"

namespace neuraltarn {

// Seals the network's dump into path, replacing an earlier model atomically.
// Fails with the encoding error, or with "Error: encrypting - nn".
core::Status writeProgram(const std::string& path, const cortex::Neural& net, const std::string& passphrase);

// Opens the network sealed in path. Fails when the file cannot be read or does
// not hold a network (which is what a damaged file or another passphrase gives).
core::Result<cortex::Neural> readModel(const std::string& path, const std::string& passphrase);

// The accuracy and the six tuning values of the stored model.
struct StoredTuning {
  double accuracy = 0;
  std::vector<double> values;  // rate, momentum, alpha, weight spread, weight mean, hidden size
};

// nullopt when the file cannot be opened (no earlier training). Fails when the
// first line has no number in field 2, when the last line holds fewer than six
// numbers, or when the hidden size is not a whole number from 1 to kMaxHidden.
core::Result<std::optional<StoredTuning>> readparams(const std::string& path);

// The largest stored hidden-layer size accepted.
inline constexpr int kMaxHidden = 100000;

// Writes "mape,%.3f", a line end and the tuning line; a new file gets 0666
// less the file-creation mask.
core::Status storeparams(const std::string& path, double mape, const std::string& tuningLine);

}  // namespace neuraltarn
