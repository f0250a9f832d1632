// Chooses a model family by the suffix in a stored model name and calls its
// prediction entry with one row of inputs given as text ("1.5,2,3").
#pragma once

#include <string>

#include "data/family_result.h"
#include "families/neuraltarn/neuraltarn.h"

namespace train {

enum class Family { None, Symreg, Logistic, LinearGradient, Linear, Neural, Ridge };

// The family of a model name as the prediction endpoint and the optimizer test
// the suffixes: "_jsongb"/"_jsongp", "_jsonlgt", "_jsonlgr", "_jsonlrg",
// "_jsonnn", "_jsonrdg", in this order.
Family FamilyForRequest(const std::string& model_name);

// The family as the training orchestrators test the suffixes when they predict
// their test rows: "_jsonlgr", "_jsongb"/"_jsongp", "_jsonnn", "_jsonrdg",
// "_jsonlrg", then "_jsonlgt".
Family FamilyForTraining(const std::string& model_name);

// Whether the family's entry is part of this build.
bool FamilyAvailable(Family family);

// Calls the family's prediction entry. A family that is not part of this build
// answers an error. echo kQuiet keeps the network from printing its row and
// itself, for the second and later rows of one request.
algoutils::PredictionResult PredictWith(Family family, const std::string& model_name, const std::string& inputs,
                                        int usedeploy, const std::string& models_folder,
                                        neuraltarn::Echo echo = neuraltarn::Echo::kFull);

}  // namespace train
