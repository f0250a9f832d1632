#include "train/prediction_dispatch.h"

#include "modelfiles/names.h"

namespace train {
namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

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

bool FamilyAvailable(Family family) {
  switch (family) {
    default:
      return false;
  }
}

algoutils::PredictionResult PredictWith(Family family, const std::string& model_name, const std::string& inputs,
                                        int usedeploy, const std::string& models_folder) {
  (void)model_name;
  (void)inputs;
  (void)usedeploy;
  (void)models_folder;
  switch (family) {
    default:
      return {core::Error("no prediction entry for this model family in this build"), -1};
  }
}

}  // namespace train
