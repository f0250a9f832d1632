// Logistic regression family (model-name suffix "_jsonlgt"): binary
// classifiers for the labels 0 and 1.
//
// Training tries several learning rates, penalties and decision boundaries
// (drawn around the stored ones after the first training), keeps the candidate
// that classifies the test rows best, and replaces the model and parameter
// files only when it beats the accuracy stored in the parameter file.
// Prediction answers the probability of class 1; the decision boundary is the
// caller's business.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"
#include "data/family_result.h"
#include "families/logisticregression/confusion_matrix.h"
#include "mlkit/linear/logistic.h"

namespace logisticregression {

using Rows = std::vector<std::vector<double>>;

// Values per candidate list.
inline constexpr int kCandidateValues = 550;

// One candidate's outcome on the test rows and its fitted model.
struct Trial {
  ConfusionMatrix matrix;
  linear::Logistic model;
};

// Whether rows of a model with this many inputs are scaled to unit length,
// in training and in prediction alike: a single value would always scale to
// 1 (or -1), so one-input rows stay as they are.
inline bool ScalesRows(size_t inputs) { return inputs >= 2; }

// Fits a model by batch gradient ascent (iterations 0 means 250) on
// xTrain/yTrain and classifies xTest against yTest with decisionBoundary.
// A failure to learn or predict prints its ERROR line and is returned.
core::Result<Trial> tryValues(double learningRate, double regularization, int iterations, double decisionBoundary,
                              const Rows& xTrain, const Rows& xTest, const std::vector<double>& yTrain,
                              const std::vector<double>& yTest);

// Trains modelruns candidates; candidate k ascends k times (candidate 0: 250).
// With two or more input columns, xTrain and xTest are first scaled in place
// to unit row length. xTestCols, labels and thedates are not used. Returns
// the model name and the accuracy of the new best (also when the stored model
// stays in place). Empty or mismatched rows, modelruns below 1, an unreadable
// parameter file, no candidate above accuracy 0 and a model file that cannot
// be sealed ("Error: encrypting - logistics") are errors with accuracy -1.
// The model file is sealed and opened with passphrase.
algoutils::FamilyResult Run(Rows& xTrain, const std::vector<double>& yTrain, Rows& xTest,
                            const Rows& xTestCols, const std::vector<std::string>& labels,
                            const std::vector<std::string>& thedates, const std::vector<double>& yTest,
                            int modelruns, const std::string& filename, const std::string& filepathtomodels,
                            const std::string& passphrase);

// The probability of class 1, rounded to three decimals, for one row given as
// text ("0.5,3"; an unreadable value counts as 0), scaled to unit length first
// when the model has two or more inputs, as its training rows were.
// Reads the model pk from fullpathtomodels, or from its deploy subfolder when
// usedeploy is non-zero, opened with passphrase. More values than the model
// has weights is an error. On failure the prediction is -1 with the error.
algoutils::PredictionResult Predict(const std::string& pk, const std::string& inputdata, int usedeploy,
                                    const std::string& fullpathtomodels, const std::string& passphrase);

// Predict for the many rows of one request: the stored model is opened once,
// from the process's file cache, and each row is predicted from memory with
// Predict's answers. Fails as Predict does when the model cannot be opened.
core::Result<algoutils::RowPredictor> OpenPredictor(const std::string& pk, int usedeploy,
                                                   const std::string& fullpathtomodels, const std::string& passphrase);

}  // namespace logisticregression
