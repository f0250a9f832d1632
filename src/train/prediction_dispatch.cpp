/*
 * Turns a stored model name into a family by searching it for suffix texts, and forwards a row of
 * inputs to that family's prediction function. The two lookups test the same suffixes in different
 * orders, so they can disagree only on names that contain more than one. Callers pick the lookup
 * that suits them and hand the family to PredictWith, which answers an error for a name that
 * matched nothing.
 */
#include "train/prediction_dispatch.h"

#include "families/lineargradient/lineargradient.h"
#include "families/linearregression/linearregression.h"
#include "families/logisticregression/logisticregression.h"
#include "families/neuraltarn/neuraltarn.h"
#include "families/ridgereg/ridgereg.h"
#include "families/symreg/symreg.h"
#include "modelfiles/names.h"

namespace train {
namespace {

// Matches anywhere in the text, not just at the end, so a suffix inside the leading part of a name
// counts too.
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// The first match wins: a name with both "_jsonlgt" and "_jsonnn" is Logistic here but Neural in
// FamilyForTraining.
Family FamilyForRequest(const std::string& name) {
  using namespace modelfiles;
  if (Contains(name, kBoostingSuffix) || Contains(name, kSymregSuffix)) return Family::Symreg;
  if (Contains(name, kLogisticSuffix)) return Family::Logistic;
  if (Contains(name, kLinearGradientSuffix)) return Family::LinearGradient;
  if (Contains(name, kLinearSuffix)) return Family::Linear;
  if (Contains(name, kNeuralSuffix)) return Family::Neural;
  if (Contains(name, kRidgeSuffix)) return Family::Ridge;
  return Family::None;
}

// A name with both "_jsongb" and "_jsonlgr" is LinearGradient here but Symreg in FamilyForRequest,
// so reordering the tests changes which model code runs.
Family FamilyForTraining(const std::string& name) {
  using namespace modelfiles;
  if (Contains(name, kLinearGradientSuffix)) return Family::LinearGradient;
  if (Contains(name, kBoostingSuffix) || Contains(name, kSymregSuffix)) return Family::Symreg;
  if (Contains(name, kNeuralSuffix)) return Family::Neural;
  if (Contains(name, kRidgeSuffix)) return Family::Ridge;
  if (Contains(name, kLinearSuffix)) return Family::Linear;
  if (Contains(name, kLogisticSuffix)) return Family::Logistic;
  return Family::None;
}

// Has to list the same families as the switch in PredictWith; a family added to one only would be
// reported wrongly.
bool FamilyAvailable(Family family) {
  switch (family) {
    case Family::LinearGradient:
    case Family::Linear:
    case Family::Ridge:
    case Family::Logistic:
    case Family::Neural:
    case Family::Symreg:
      return true;
    default:
      return false;
  }
}

algoutils::PredictionResult PredictWith(Family family, const std::string& model_name, const std::string& inputs,
                                        int usedeploy, const std::string& models_folder, neuraltarn::Echo echo) {
  switch (family) {
    case Family::LinearGradient:
      return lineargradient::PredictVanta(model_name, inputs, usedeploy, models_folder);
    case Family::Linear:
      return linearregression::PredictVanta(model_name, inputs, usedeploy, models_folder);
    case Family::Ridge:
      return ridgereg::PredictVanta(model_name, inputs, usedeploy, models_folder);
    case Family::Logistic:
      return logisticregression::Predict(model_name, inputs, usedeploy, models_folder);
    case Family::Neural:
      // Only the network takes echo; for the other families the argument has no effect.
      return neuraltarn::PredictVanta(model_name, inputs, usedeploy, models_folder, echo);
    case Family::Symreg:
      return symreg::Predict(model_name, inputs, usedeploy, models_folder);
    default:
      // The -1 could also be a real prediction, so callers have to look at the error.
      return {core::Error("no prediction entry for this model family in this build"), -1};
  }
}

}  // namespace train
