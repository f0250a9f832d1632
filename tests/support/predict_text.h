// A row given as text ("2,3"), read as the prediction endpoint reads it, and
// predicted through a family's Open verb, for tests that ask a family for
// one prediction at a time.
#pragma once

#include <string>

#include "data/family_result.h"
#include "families/familyio/family.h"
#include "families/familyio/familyio.h"

namespace familytest {

template <typename OpenVerb>
algoutils::PredictionResult PredictText(OpenVerb open, const std::string& model_name, const std::string& text,
                                        int usedeploy, const std::string& folder, const std::string& passphrase,
                                        bool echo = true) {
  auto predictor = open(familyio::ModelRef{.model_name = model_name,
                                           .usedeploy = usedeploy,
                                           .models_folder = folder,
                                           .passphrase = passphrase,
                                           .echo = echo});
  if (!predictor.ok()) return {predictor.status(), -1};
  return (*predictor)(familyio::ReadInputValues(text));
}

}  // namespace familytest
