// Every model family in one place: what names its models, what the console
// calls it, and its training and prediction entries. Each order in which the
// service tries the families is an array over these entries, so an order can
// be checked at a glance and a new family is one entry plus its folder.
#pragma once

#include <array>
#include <span>
#include <string>

#include "core/status.h"
#include "data/dataset.h"
#include "data/family_result.h"
#include "families/familyio/family.h"

namespace families {

// What a family's predictions are.
enum class Answers {
  kValue,        // a regression value, checked against the target statistics
  kProbability,  // the probability of class 1
  // a probability, unless the request asks for the model as a regression model
  kProbabilityUnlessRegression,
};

struct FamilyEntry {
  const char* suffix;        // in the model name: base name + suffix
  const char* display_name;  // "Runallxp Best Algorithm ... is <display name>" (regression families)
  // The text before the error when the family's training fails, e.g.
  // "Runallxp Skipping SYMREG - ".
  const char* skipped;
  // "vantapredict <predict_error> - <error text>" when the prediction entry fails.
  const char* predict_error;
  Answers answers;
  // The prediction entry's error is printed as "Error:  <text>" before the ERROR line.
  bool echoes_predict_error;
  // The family's two verbs (families/familyio/family.h).
  core::Result<familyio::FamilyOutcome> (*train)(const base::Dataset& data, const familyio::FitArgs& args);
  core::Result<familyio::Predictor> (*open)(const familyio::ModelRef& model);
  // Optional: many rows at once (familyio::RowsPredictor), for the families
  // whose library predicts batches far faster than rows one by one.
  core::Result<familyio::RowsPredictor> (*open_rows)(const familyio::ModelRef& model) = nullptr;
};

extern const FamilyEntry kLinearGradient;  // gradient-descent linear regression
extern const FamilyEntry kLinear;          // least-squares linear regression
extern const FamilyEntry kSymreg;          // symbolic regression
extern const FamilyEntry kBoosting;        // gradient boosting of formulas (opened by the symbolic-regression family)
extern const FamilyEntry kRidge;           // ridge regression
extern const FamilyEntry kLogistic;        // logistic regression (two classes)
extern const FamilyEntry kNeural;          // neural network
// Boosted trees (families=all only), one entry per kind of answer.
extern const FamilyEntry kTreesRegression;
extern const FamilyEntry kTreesTwoClass;

using Order = std::span<const FamilyEntry* const>;

// Every registered family once, in no particular order: what the tests that
// every family shares run over.
inline constexpr std::array kAllFamilies = {&kLinearGradient, &kLinear,  &kSymreg,          &kBoosting,     &kRidge,
                                            &kLogistic,       &kNeural,  &kTreesRegression, &kTreesTwoClass};

// /vantapredict tests a stored model's name for the suffixes in this order.
// The trees come last in each of the three orders below: a name that holds
// another family's suffix as well goes where it went before they existed.
inline constexpr std::array kPredictionOrder = {&kBoosting, &kSymreg, &kLogistic,        &kLinearGradient, &kLinear,
                                                &kNeural,   &kRidge,  &kTreesRegression, &kTreesTwoClass};
// The input optimizer's order.
inline constexpr std::array kOptimizerOrder = {&kBoosting, &kSymreg, &kLogistic,        &kLinearGradient, &kNeural,
                                               &kRidge,    &kLinear, &kTreesRegression, &kTreesTwoClass};
// The training orchestrators predicting their test rows with the winner.
inline constexpr std::array kTestRowOrder = {&kLinearGradient, &kBoosting,        &kSymreg,
                                             &kNeural,         &kRidge,           &kLinear,
                                             &kLogistic,       &kTreesRegression, &kTreesTwoClass};

// Regression training runs the families in this order...
inline constexpr std::array kRegressionRunOrder = {&kLinearGradient, &kLinear, &kSymreg, &kBoosting, &kRidge};
// ...and ties go to the earliest of this order: a later family wins only when
// strictly more accurate.
inline constexpr std::array kRegressionTieOrder = {&kSymreg, &kBoosting, &kLinearGradient, &kRidge, &kLinear};

// Classification: both families train on the rows the orchestrator scaled for
// them; ties go to the network.
inline constexpr std::array kClassificationRunOrder = {&kLogistic, &kNeural};
inline constexpr std::array kClassificationTieOrder = {&kNeural, &kLogistic};

// The first family of order whose suffix model_name contains; nullptr when none.
const FamilyEntry* FamilyByName(Order order, const std::string& model_name);

// The classification families learn rows scaled to unit length when there
// are two or more inputs, as their predictions scale each row: scales the
// training and test rows of data so.
void ScaleForClassifiers(base::Dataset& data);

// One row through family's predictor, opened for this row alone.
algoutils::PredictionResult PredictOne(const FamilyEntry& family, const familyio::ModelRef& model,
                                       const std::vector<double>& values);

}  // namespace families
