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
#include "data/dataset.h"
#include "data/family_result.h"
#include "families/familyio/family.h"
#include "data/confusion_matrix.h"
#include "mlkit/linear/logistic.h"

namespace logisticregression {

// The family's model names are the CSV base name and this suffix; prediction
// dispatch finds the family by it (families/registry).
inline constexpr char kModelSuffix[] = "_jsonlgt";

using Rows = std::vector<std::vector<double>>;

// The first candidate of a first training that fits to convergence.
inline constexpr double kConvergedFirstPenalty = 1.0;
inline constexpr double kConvergedFirstBoundary = 0.5;

// Values per candidate list.
inline constexpr int kCandidateValues = 550;

// One candidate's outcome on the test rows and its fitted model.
struct Trial {
  algoutils::ConfusionMatrix matrix;
  linear::Logistic model;
};

// Whether rows of a model with this many inputs are scaled to unit length,
// in training and in prediction alike: a single value would always scale to
// 1 (or -1), so one-input rows stay as they are.
inline bool ScalesRows(size_t inputs) { return inputs >= 2; }

// Fits a model by batch gradient ascent (iterations 0 means 250), or with
// method linear::kNewton to convergence in at most iterations Newton steps, on
// xTrain/yTrain and classifies xTest against yTest with decisionBoundary.
// A failure to learn or predict prints its ERROR line and is returned.
core::Result<Trial> tryValues(double learningRate, double regularization, int iterations, double decisionBoundary,
                              base::RowsView xTrain, base::RowsView xTest, const std::vector<double>& yTrain,
                              const std::vector<double>& yTest,
                              const char* method = linear::kBatchGradientAscent);

// Trains modelruns candidates; candidate k ascends k times (candidate 0: 250),
// or, with newtonSteps above 0, each fits to convergence by at most that many
// Newton steps, the first of a first training with the penalty
// kConvergedFirstPenalty and the boundary kConvergedFirstBoundary. With
// rowsAsGiven the rows are not scaled and the stored model takes its rows as
// they are (model_file.h); a stored model of the other kind counts as absent.
// The rows are used as they are: with two or more inputs the caller has
// scaled them to unit length (ScalesRows), as every prediction scales its row.
// Returns the model name and the accuracy of the new best (also when the
// stored model stays in place). Empty or mismatched rows, modelruns below 1,
// an unreadable parameter file, no candidate above accuracy 0 and a model file
// that cannot be sealed ("Error: encrypting - logistics") are errors with
// accuracy -1. The model file is sealed and opened with passphrase.
algoutils::FamilyResult TrainCandidates(base::RowsView xTrain, const std::vector<double>& yTrain, base::RowsView xTest,
                            const std::vector<double>& yTest, int modelruns, const std::string& filename,
                            const std::string& models_folder, const std::string& passphrase,
                                 const familyio::Deadline& deadline = {}, int newtonSteps = 0,
                                 bool rowsAsGiven = false);

// The family's training verb: Run on the dataset's rows, which the caller has
// scaled unless args.logistic_rows_as_given (see Run).
core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args);

// Opens the stored model, from the process's file cache, for predictions: the
// probability of class 1, rounded to three decimals, of a row of input values,
// scaled to unit length first when the model has two or more inputs and does
// not take its rows as they are, as its training rows were. More values than the model has weights is an error.
core::Result<familyio::Predictor> Open(const familyio::ModelRef& model);

}  // namespace logisticregression
