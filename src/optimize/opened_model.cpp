#include "optimize/opened_model.h"

#include "families/lineargradient/lineargradient.h"
#include "families/linearregression/linearregression.h"
#include "families/logisticregression/logisticregression.h"
#include "families/neuraltarn/neuraltarn.h"
#include "families/ridgereg/ridgereg.h"
#include "families/symreg/symreg.h"

namespace tarnoptimize {
namespace {

core::Result<algoutils::RowPredictor> Open(train::Family family, const std::string& name, int usedeploy,
                                           const std::string& folder) {
  using train::Family;
  switch (family) {
    case Family::LinearGradient: return lineargradient::OpenPredictor(name, usedeploy, folder);
    case Family::Linear: return linearregression::OpenPredictor(name, usedeploy, folder);
    case Family::Ridge: return ridgereg::OpenPredictor(name, usedeploy, folder);
    case Family::Logistic: return logisticregression::OpenPredictor(name, usedeploy, folder);
    case Family::Neural: return neuraltarn::OpenPredictor(name, usedeploy, folder, neuraltarn::Echo::kFull);
    case Family::Symreg: return symreg::OpenPredictor(name, usedeploy, folder);
    case Family::None: break;
  }
  return core::Error("no prediction entry for this model family in this build");
}

}  // namespace

algoutils::RowPredictor OpenFamilyPredictor(train::Family family, const std::string& model_name, int usedeploy,
                                            const std::string& models_folder) {
  core::Result<algoutils::RowPredictor> opened = Open(family, model_name, usedeploy, models_folder);
  if (opened.ok()) return std::move(opened).value();
  return [error = opened.status()](const std::string&) { return algoutils::PredictionResult{error, -1}; };
}

}  // namespace tarnoptimize
