// What an earlier training of the same key left behind, seen by the family
// that trains again: the stored model is judged by a fresh score on the
// current test rows, never by the accuracy its parameter file recorded (the
// CSV file may have changed since), and a parameter file that cannot be read
// starts the family afresh instead of failing every training.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "families/familyio/familyio.h"

namespace familyio {

// The stored model's accuracy on the current test rows, from the family's own
// predictions of them (read is the status of reading the model file).
// nullopt when no model file exists or, with a WARN line naming the file, when
// it cannot be read (damaged, another passphrase) or cannot predict these rows
// (another number of inputs): such a model counts as absent.
// two_row_rule: exactly two predictions score -9999999999, as the family's own
// candidates do.
std::optional<double> FreshScore(std::string_view family, const std::string& modelpath, const core::Status& read,
                                 const core::Result<std::vector<double>>& predictions,
                                 const std::vector<double>& ytest, double searchtuner, bool two_row_rule);

// FreshScore with the family's own measure of the predictions.
std::optional<double> FreshScoreBy(std::string_view family, const std::string& modelpath, const core::Status& read,
                                   const core::Result<std::vector<double>>& predictions,
                                   const std::function<double(const std::vector<double>&)>& score);

// The WARN line for a parameter file that exists but cannot be read; the
// family then trains as on a first run.
void WarnUnreadableParamFile(std::string_view family, const std::string& parampath, std::string_view reason);

// The tuning value and accuracy of a one-line parameter file; nullopt on a
// first run, that is when the file is missing or (with the WARN line above)
// cannot be read.
std::optional<StoredParams> ReadParamFileOrFirstRun(std::string_view family, const std::string& parampath);

// Whether the new best replaces the stored model: always on a first run or
// when no stored model can score (a score that is not a number included);
// otherwise only when strictly more accurate.
inline bool NewBestWins(bool firstrun, std::optional<double> stored, double best) {
  return firstrun || !stored || std::isnan(*stored) || best > *stored;
}

}  // namespace familyio
