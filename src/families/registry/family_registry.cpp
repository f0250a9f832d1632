/*
 * Binds each model family's name suffix, message texts and kind of answer to its training and
 * prediction functions, so that callers can work through a FamilyEntry without knowing the family.
 * A stored model's name leads to its entry through FamilyByName, and PredictOne then opens the
 * model and answers one row. Classification data goes through ScaleForClassifiers before training,
 * while prediction scales each row itself, so PredictOne takes unscaled values. The entries are
 * constant and hold only pointers and flags; an opened model lives in the predictor, not here.
 */
#include "families/registry/family_registry.h"

#include "families/boostedtrees/boostedtrees.h"
#include "families/gradientboost/gradientboost.h"
#include "families/lineargradient/lineargradient.h"
#include "families/linearregression/linearregression.h"
#include "families/logisticregression/logisticregression.h"
#include "families/neuraltarn/neuraltarn.h"
#include "families/ridgereg/ridgereg.h"
#include "families/symreg/symreg.h"
#include "data/numeric.h"
#include "modelfiles/names.h"

namespace families {

// A const object at namespace scope is private to its source file unless declared extern first, so
// these definitions rely on the extern declarations in the header. Designated initializers must
// follow the field order of FamilyEntry. An entry that leaves out open_rows gets nullptr, so
// callers must test it before calling.
const FamilyEntry kLinearGradient{.suffix = lineargradient::kModelSuffix,
                                  .display_name = "Linear Gradient",
                                  .skipped = "Runallxp Skipping lineargradient - ",
                                  .predict_error = "LGRP predict error",
                                  .answers = Answers::kValue,
                                  .echoes_predict_error = false,
                                  .train = lineargradient::Train,
                                  .open = lineargradient::Open};
const FamilyEntry kLinear{.suffix = linearregression::kModelSuffix,
                          .display_name = "Linear Regression",
                          .skipped = "Runallxp Skipping linearregression - ",
                          .predict_error = "Linear regression predict error",
                          .answers = Answers::kValue,
                          .echoes_predict_error = false,
                          .train = linearregression::Train,
                          .open = linearregression::Open};
const FamilyEntry kSymreg{.suffix = symreg::kModelSuffix,
                          .display_name = "Gradient Program",
                          .skipped = "Runallxp Skipping SYMREG - ",
                          .predict_error = "Predict error",
                          .answers = Answers::kValue,
                          .echoes_predict_error = false,
                          .train = symreg::Train,
                          .open = symreg::Open};
// Training is this family's own, but its models are opened by symreg::Open, so a change to the
// model format or to that function affects both families.
const FamilyEntry kBoosting{.suffix = gradientboost::kModelSuffix,
                            .display_name = "Gradient Boosting",
                            .skipped = "Runallxp Skipping XGB - ",
                            .predict_error = "Predict error",
                            .answers = Answers::kValue,
                            .echoes_predict_error = false,
                            .train = gradientboost::Train,
                            .open = symreg::Open};
const FamilyEntry kRidge{.suffix = ridgereg::kModelSuffix,
                         .display_name = "Ridge Regression",
                         .skipped = "Runallxp Skipping Ridge Regressions - ",
                         .predict_error = "Ridge regression predict error",
                         .answers = Answers::kValue,
                         .echoes_predict_error = false,
                         .train = ridgereg::Train,
                         .open = ridgereg::Open};
const FamilyEntry kLogistic{.suffix = logisticregression::kModelSuffix,
                            .display_name = "Logistic Regression",
                            .skipped = "Runall Logisticregression skipping logisticregression - ",
                            .predict_error = "LogisticPredict error",
                            .answers = Answers::kProbability,
                            .echoes_predict_error = false,
                            .train = logisticregression::Train,
                            .open = logisticregression::Open};
// The one entry whose answer depends on the request: a probability, or a plain value when the
// model is asked for as a regression. It is also the only one that has its prediction error
// echoed.
const FamilyEntry kNeural{.suffix = neuraltarn::kModelSuffix,
                          .display_name = "Neural Network",
                          .skipped = "Runall Logisticregression skipping logisticregression NN- ",
                          .predict_error = "Neural Net predict error",
                          .answers = Answers::kProbabilityUnlessRegression,
                          .echoes_predict_error = true,
                          .train = neuraltarn::Train,
                          .open = neuraltarn::Open};
// Both tree entries share Open and OpenRows; the suffix, the training function and the kind of
// answer tell them apart.
const FamilyEntry kTreesRegression{.suffix = boostedtrees::kRegressionSuffix,
                                   .display_name = "Boosted Trees",
                                   .skipped = "Runallxp Skipping boostedtrees - ",
                                   .predict_error = "Boosted trees predict error",
                                   .answers = Answers::kValue,
                                   .echoes_predict_error = false,
                                   .train = boostedtrees::TrainRegression,
                                   .open = boostedtrees::Open,
                                   .open_rows = boostedtrees::OpenRows};
const FamilyEntry kTreesTwoClass{.suffix = boostedtrees::kTwoClassSuffix,
                                 .display_name = "Boosted Trees",
                                 .skipped = "Runall Logisticregression skipping boostedtrees - ",
                                 .predict_error = "Boosted trees predict error",
                                 .answers = Answers::kProbability,
                                 .echoes_predict_error = false,
                                 .train = boostedtrees::TrainTwoClass,
                                 .open = boostedtrees::Open,
                                 .open_rows = boostedtrees::OpenRows};

// The order decides when a name contains several suffixes: a name holding those of kNeural and
// kRidge goes to kNeural under kPredictionOrder, because it is tried first.
const FamilyEntry* FamilyByName(Order order, const std::string& model_name) {
  for (const FamilyEntry* family : order) {
    // The suffix may stand anywhere in the name, not just at its end, so a base name that happens
    // to contain one also matches.
    if (model_name.find(family->suffix) != std::string::npos) return family;
  }
  // Callers must handle nullptr before using the entry.
  return nullptr;
}

void ScaleForClassifiers(base::Dataset& data) {
  // The emptiness test must come first, since front() on an empty vector is undefined. The width
  // of the first training row decides for both sets, so without training rows the test rows stay
  // unscaled too.
  if (data.XTrain.empty() || !logisticregression::ScalesRows(data.XTrain.front().size())) return;
  // At unit length a row {3, 4} becomes {0.6, 0.8}.
  algoutils::Normalize(data.XTrain);
  algoutils::Normalize(data.XTest);
}

// The model is opened on each call, so for many rows it is cheaper to open it once and reuse the
// predictor.
algoutils::PredictionResult PredictOne(const FamilyEntry& family, const familyio::ModelRef& model,
                                       const std::vector<double>& values) {
  core::Result<familyio::Predictor> predictor = family.open(model);
  // A regression can also answer -1, so callers must check the status rather than the value.
  if (!predictor.ok()) return {predictor.status(), -1};
  return (*predictor)(values);
}

}  // namespace families
