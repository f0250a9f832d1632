// The family's sealed model file, models folder + "/" + model name; plain
// text {"flavor":"boosting","model":<the boosting model's serialised form>},
// sealed with the passphrase the caller hands in. The symbolic-regression family's
// model reader opens it.
#pragma once

#include <string>

#include "core/status.h"
#include "gpboost/gradient_boosting.h"

namespace gradientboost {

// Seals gb into models_folder + "/" + pkey. Fails with the encoding error, or
// with "Error: encrypting  - symreg gb" when the file cannot be sealed; both
// print an ERROR line. path is not used.
core::Status writeGradientBoosting(const symreg::meta::GradientBoosting& gb, const std::string& path,
                                   const std::string& pkey, const std::string& models_folder,
                                   const std::string& passphrase);

}  // namespace gradientboost
