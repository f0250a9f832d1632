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

namespace families {

// What a training entry needs besides the rows.
struct FitArgs {
  std::string filename;  // CSV path: the model name derives from it
  std::string depvar;
  int modelruns = 25;
  double searchtuner = 0.8;
  std::string modelsfolder;
  int previous_runs = 0;  // runs the family trained before this one reported
  // Seals the model file and opens the stored one; the endpoint hands in the
  // service's passphrase, so no family reads a process-wide setting.
  std::string passphrase;
};

// One row to predict with a stored model.
struct PredictArgs {
  std::string model_name;
  std::string inputs;  // "1.5,2,3"
  int usedeploy = 0;
  std::string models_folder;
  std::string passphrase;  // opens the model file
  // The network prints its row and itself; callers that predict many rows in
  // one request ask so for the first row only.
  bool echo = true;
};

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
  // The training entry may rescale data's rows in place (later families see them so).
  algoutils::FamilyResult (*train)(base::Dataset& data, const FitArgs& args);
  algoutils::PredictionResult (*predict)(const PredictArgs& args);
  // Opens the stored model once for many rows (args.inputs unused); echo is the
  // first row's.
  core::Result<algoutils::RowPredictor> (*open)(const PredictArgs& args);
};

extern const FamilyEntry kLinearGradient;  // gradient-descent linear regression
extern const FamilyEntry kLinear;          // least-squares linear regression
extern const FamilyEntry kSymreg;          // symbolic regression
extern const FamilyEntry kBoosting;        // gradient boosting (predicted by the symbolic-regression entry)
extern const FamilyEntry kRidge;           // ridge regression
extern const FamilyEntry kLogistic;        // logistic regression (two classes)
extern const FamilyEntry kNeural;          // neural network

using Order = std::span<const FamilyEntry* const>;

// /vantapredict tests a stored model's name for the suffixes in this order.
inline constexpr std::array kPredictionOrder = {&kBoosting, &kSymreg, &kLogistic, &kLinearGradient,
                                                &kLinear,   &kNeural, &kRidge};
// The input optimizer's order.
inline constexpr std::array kOptimizerOrder = {&kBoosting, &kSymreg, &kLogistic, &kLinearGradient,
                                               &kNeural,   &kRidge,  &kLinear};
// The training orchestrators predicting their test rows with the winner.
inline constexpr std::array kTestRowOrder = {&kLinearGradient, &kBoosting, &kSymreg,  &kNeural,
                                             &kRidge,          &kLinear,   &kLogistic};

// Regression training runs the families in this order...
inline constexpr std::array kRegressionRunOrder = {&kLinearGradient, &kLinear, &kSymreg, &kBoosting, &kRidge};
// ...and ties go to the earliest of this order: a later family wins only when
// strictly more accurate.
inline constexpr std::array kRegressionTieOrder = {&kSymreg, &kBoosting, &kLinearGradient, &kRidge, &kLinear};

// Classification: the logistic family first (it rescales the rows the network
// then trains on); ties go to the network.
inline constexpr std::array kClassificationRunOrder = {&kLogistic, &kNeural};
inline constexpr std::array kClassificationTieOrder = {&kNeural, &kLogistic};

// The first family of order whose suffix model_name contains; nullptr when none.
const FamilyEntry* FamilyByName(Order order, const std::string& model_name);

}  // namespace families
