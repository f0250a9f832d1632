/*
 * Adapts the families' differing training, prediction and opening functions to the three function
 * pointer signatures of FamilyEntry, then binds them to a suffix, console texts and an answer kind
 * in one constant per family. Callers walk an order array or find an entry with FamilyByName, then
 * call through its pointers. The training adapters share one Dataset, so a family that changes it
 * in place changes what later families read. The prediction and opening adapters take everything
 * from their arguments and keep no state.
 */
#include "families/registry/family_registry.h"

#include "families/gradientboost/gradientboost.h"
#include "families/lineargradient/lineargradient.h"
#include "families/linearregression/linearregression.h"
#include "families/logisticregression/logisticregression.h"
#include "families/neuraltarn/neuraltarn.h"
#include "families/ridgereg/ridgereg.h"
#include "families/symreg/symreg.h"
#include "modelfiles/names.h"

namespace families {
namespace {

// Must stay a number that neuraltarn::ModeFor maps to the binary mode; 4 there, for instance,
// would select regression.
constexpr int kBinaryNetwork = 1;

// The run count fills two adjacent integer parameters, so a swap or a lost argument there is easy
// to miss.
algoutils::FamilyResult TrainLinearGradient(base::Dataset& d, const FitArgs& a) {
  return lineargradient::Run(d.XTrain, d.YTrain, d.XTest, d.YTest, a.filename, a.depvar, a.modelruns,
                             a.modelruns, a.searchtuner, a.modelsfolder, a.passphrase);
}

algoutils::FamilyResult TrainLinear(base::Dataset& d, const FitArgs& a) {
  return linearregression::Run(d.XTrain, d.YTrain, d.XTest, d.YTest, a.filename, a.depvar, a.modelruns,
                               a.modelruns, a.searchtuner, a.modelsfolder, a.passphrase);
}

// Hands over the inputs by column (xcols, xtestcols) where the linear families take rows; the
// targets are the same vectors.
algoutils::FamilyResult TrainSymreg(base::Dataset& d, const FitArgs& a) {
  return symreg::Run(d.xcols, d.YTrain, d.xtestcols, d.YTest, a.filename, a.depvar, a.modelruns, a.modelruns,
                     /*simplemode=*/0, a.searchtuner, a.modelsfolder, a.passphrase);
}

// Boosting continues the run count that symbolic regression reported.
algoutils::FamilyResult TrainBoosting(base::Dataset& d, const FitArgs& a) {
  // previous_runs must already hold the count symbolic regression reported, which works because
  // kSymreg comes directly before kBoosting in kRegressionRunOrder. Only the result member of what
  // Rungb returns is passed on.
  return symreg::Rungb(d.xcols, d.YTrain, d.xtestcols, d.YTest, a.filename, a.depvar, a.modelruns,
                       a.modelruns, a.previous_runs, a.searchtuner, a.modelsfolder, a.passphrase)
      .result;
}

algoutils::FamilyResult TrainRidge(base::Dataset& d, const FitArgs& a) {
  return ridgereg::Run(d.XTrain, d.YTrain, d.XTest, d.YTest, a.filename, a.depvar, a.modelruns, a.searchtuner,
                       a.modelsfolder, a.passphrase);
}

// Scales the training and test rows in place (two or more inputs).
algoutils::FamilyResult TrainLogistic(base::Dataset& d, const FitArgs& a) {
  return logisticregression::Run(d.XTrain, d.YTrain, d.XTest, d.xtestcols, d.labels, d.thedates, d.YTest,
                                 a.modelruns, a.filename, a.modelsfolder, a.passphrase);
}

// The network trains on every row, the test rows among them, as the families
// before it left them.
algoutils::FamilyResult TrainNeural(base::Dataset& d, const FitArgs& a) {
  // Rebuilds d.x as training rows followed by test rows, so d.y must list its targets in that same
  // order. With 80 training and 20 test rows, d.x gets 100 rows and d.y needs 100 values, since
  // Run rejects mismatched lengths. Copying here, after the logistic family has run, is what
  // carries its scaling into the network's rows.
  d.x = d.XTrain;
  d.x.insert(d.x.end(), d.XTest.begin(), d.XTest.end());
  // XTrain is passed again only for the width of its first row, which sets the number of inputs.
  // The 0 fills totruns, which Run does not use.
  return neuraltarn::Run(d.x, d.y, d.XTest, d.YTest, d.XTrain, a.filename, a.depvar, a.modelruns, 0,
                         kBinaryNetwork, a.searchtuner, a.modelsfolder, a.passphrase)
      .result;
}

algoutils::PredictionResult PredictLinearGradient(const PredictArgs& a) {
  return lineargradient::PredictVanta(a.model_name, a.inputs, a.usedeploy, a.models_folder, a.passphrase);
}

algoutils::PredictionResult PredictLinear(const PredictArgs& a) {
  return linearregression::PredictVanta(a.model_name, a.inputs, a.usedeploy, a.models_folder, a.passphrase);
}

// Serves formula and boosting models alike.
algoutils::PredictionResult PredictFormula(const PredictArgs& a) {
  return symreg::Predict(a.model_name, a.inputs, a.usedeploy, a.models_folder, a.passphrase);
}

algoutils::PredictionResult PredictRidge(const PredictArgs& a) {
  return ridgereg::PredictVanta(a.model_name, a.inputs, a.usedeploy, a.models_folder, a.passphrase);
}

algoutils::PredictionResult PredictLogistic(const PredictArgs& a) {
  return logisticregression::Predict(a.model_name, a.inputs, a.usedeploy, a.models_folder, a.passphrase);
}

// Turns the echo flag into the network's own enum; a caller predicting many rows clears it after
// the first, or the whole network is printed for each row.
algoutils::PredictionResult PredictNeural(const PredictArgs& a) {
  return neuraltarn::PredictVanta(a.model_name, a.inputs, a.usedeploy, a.models_folder, a.passphrase,
                                  a.echo ? neuraltarn::Echo::kFull : neuraltarn::Echo::kQuiet);
}

core::Result<algoutils::RowPredictor> OpenLinearGradient(const PredictArgs& a) {
  return lineargradient::OpenPredictor(a.model_name, a.usedeploy, a.models_folder, a.passphrase);
}

core::Result<algoutils::RowPredictor> OpenLinear(const PredictArgs& a) {
  return linearregression::OpenPredictor(a.model_name, a.usedeploy, a.models_folder, a.passphrase);
}

core::Result<algoutils::RowPredictor> OpenFormula(const PredictArgs& a) {
  return symreg::OpenPredictor(a.model_name, a.usedeploy, a.models_folder, a.passphrase);
}

core::Result<algoutils::RowPredictor> OpenRidge(const PredictArgs& a) {
  return ridgereg::OpenPredictor(a.model_name, a.usedeploy, a.models_folder, a.passphrase);
}

core::Result<algoutils::RowPredictor> OpenLogistic(const PredictArgs& a) {
  return logisticregression::OpenPredictor(a.model_name, a.usedeploy, a.models_folder, a.passphrase);
}

// Here echo governs the first row alone, because the opened predictor answers the later ones
// quietly by itself.
core::Result<algoutils::RowPredictor> OpenNeural(const PredictArgs& a) {
  return neuraltarn::OpenPredictor(a.model_name, a.usedeploy, a.models_folder, a.passphrase,
                                   a.echo ? neuraltarn::Echo::kFull : neuraltarn::Echo::kQuiet);
}

}  // namespace

// clang-format off
const FamilyEntry kLinearGradient{modelfiles::kLinearGradientSuffix, "Linear Gradient",
    "Runallxp Skipping lineargradient - ", "LGRP predict error", Answers::kValue, false,
    TrainLinearGradient, PredictLinearGradient, OpenLinearGradient};
// Entries are initialized by position, and the first four fields are all strings, so two swapped
// texts would still compile and only show up in names or console lines.
const FamilyEntry kLinear{modelfiles::kLinearSuffix, "Linear Regression",
    "Runallxp Skipping linearregression - ", "Linear regression predict error", Answers::kValue, false,
    TrainLinear, PredictLinear, OpenLinear};
const FamilyEntry kSymreg{modelfiles::kSymregSuffix, "Gradient Program",
    "Runallxp Skipping SYMREG - ", "Predict error", Answers::kValue, false,
    TrainSymreg, PredictFormula, OpenFormula};
// Shares its prediction and opening functions with kSymreg; only the suffix, texts and training
// differ.
const FamilyEntry kBoosting{modelfiles::kBoostingSuffix, "Gradient Boosting",
    "Runallxp Skipping XGB - ", "Predict error", Answers::kValue, false,
    TrainBoosting, PredictFormula, OpenFormula};
const FamilyEntry kRidge{modelfiles::kRidgeSuffix, "Ridge Regression",
    "Runallxp Skipping Ridge Regressions - ", "Ridge regression predict error", Answers::kValue, false,
    TrainRidge, PredictRidge, OpenRidge};
const FamilyEntry kLogistic{modelfiles::kLogisticSuffix, "Logistic Regression",
    "Runall Logisticregression skipping logisticregression - ", "LogisticPredict error", Answers::kProbability,
    false, TrainLogistic, PredictLogistic, OpenLogistic};
// The one entry that sets echoes_predict_error, and the one whose answer kind depends on the
// request.
const FamilyEntry kNeural{modelfiles::kNeuralSuffix, "Neural Network",
    "Runall Logisticregression skipping logisticregression NN- ", "Neural Net predict error",
    Answers::kProbabilityUnlessRegression, true, TrainNeural, PredictNeural, OpenNeural};
// clang-format on

const FamilyEntry* FamilyByName(Order order, const std::string& model_name) {
  // The suffix may stand anywhere in the name, not just at its end, and the first hit wins. A name
  // containing both the logistic and the neural suffix therefore resolves to kLogistic under
  // kPredictionOrder, but to kNeural under kTestRowOrder.
  for (const FamilyEntry* family : order) {
    if (model_name.find(family->suffix) != std::string::npos) return family;
  }
  return nullptr;
}

}  // namespace families
