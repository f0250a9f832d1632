// The work of the /export endpoint: a stored model written as one
// self-contained function of C or Python that takes the input values in the
// order of the record's Fieldnames and returns what /vantapredict answers as
// "Vantaprediction" for them: the prediction rounded to three decimals (for
// two classes the probability of class 1, 0.5 when it falls outside 0..1),
// and, when asked, replaced by the target mean as the plausibility check
// replaces it.
#pragma once

#include <string>

#include "core/status.h"
#include "predict/request_model.h"

namespace modelexport {

struct ExportRequest {
  predict::ModelRequest model;  // Islogistic as /predictrows takes it
  std::string Lang;             // "c" or "python"
  int Check = 0;                // non-zero: include the target statistics and the plausibility check
};

// The function's source text; an error when the request or the model cannot
// be exported (an unknown language, a model that does not read, a family or
// model that cannot be written as code, a check without target statistics).
core::Result<std::string> RunExport(ExportRequest request, const std::string& passphrase);

// The Content-Type of the source text of a language name ("c", "python").
const char* SourceContentType(const std::string& lang);

}  // namespace modelexport
