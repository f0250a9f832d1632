// The gradient-descent model file: indented JSON {"Theta": [...], "M": [...],
// "S": [...]} sealed with the model passphrase, and the parameter file
// "alpha,%.3f,mape,%.3f" beside it.
#pragma once

#include <string>

#include "core/status.h"
#include "families/lineargradient/predict.h"

namespace lineargradient {

// The plain model text: Theta, M and S, one blank of indent per level.
std::string ModelJson(const lineargd::PredictSlice& model);

// Seals the model into path; a sealing failure returns
// "Error: encrypting - lineargradient".
core::Status WriteModel(const std::string& path, const lineargd::PredictSlice& model,
                        const std::string& passphrase);

// Opens the model sealed in path. Fails when the file cannot be read, does
// not open to a JSON object (damaged, or another passphrase), when "Theta",
// "M" or "S" is not a list of numbers, or when their sizes disagree. The
// returned predictor holds no rows.
core::Result<lineargd::PredictSlice> ReadModel(const std::string& path, const std::string& passphrase);

}  // namespace lineargradient
