// Ridge regression family (model-name suffix "_jsonrdg").
//
// Training solves the same training matrix for several L2 penalties drawn
// around the stored one, scores each on the test rows with the predictions
// the prediction entry would make (raw inputs times the coefficients), and
// replaces the model and parameter files only when the best beats the
// accuracy stored in the parameter file.
#pragma once

#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/family_result.h"
#include "families/familyio/family.h"

namespace ridgereg {

// The family's model names are the CSV base name and this suffix; prediction
// dispatch finds the family by it (families/registry).
inline constexpr char kModelSuffix[] = "_jsonrdg";

using Rows = std::vector<std::vector<double>>;

// Number of candidate penalties drawn per training.
inline constexpr int kCandidatePenalties = 1000;

// One candidate: its coefficients, accuracy and penalty.
struct Candidate {
  std::vector<double> model;
  double accuracy = 0;
  double penalty = 0;
};

struct TrainingOutcome {
  std::vector<Candidate> candidates;  // best first; empty when training failed
  algoutils::FamilyResult result;
};

// Trains modelruns candidates on XTrain/YTrain, scores them on XTest/YTest
// and stores the best in models_folder when it wins. Exactly two test rows
// score every candidate -9999999999. Empty rows, rows and targets that differ
// in number, rows of unequal width, modelruns below 1, an unreadable parameter
// line and a model file that cannot be written are errors. depvar is not used.
// The model file is sealed and opened with passphrase.
TrainingOutcome TrainCandidates(base::RowsView XTrain, const std::vector<double>& YTrain, base::RowsView XTest,
                                  const std::vector<double>& YTest, const std::string& filename,
                                  const std::string& depvar, int modelruns, double searchtuner,
                                  const std::string& models_folder, const std::string& passphrase,
                                 const familyio::Deadline& deadline = {});

// The family's training verb: TrainCandidates on the dataset's rows.
core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args);

// sum of x(i) * c(i) over the given values (no intercept). Fails when there
// are more values than coefficients.
core::Result<double> PredictWithCoefficients(const std::vector<double>& coefficients,
                                             const std::vector<double>& values);

// Opens the stored model, from the process's file cache, for predictions of
// rows of input values (raw values times the coefficients). A model that
// cannot be opened, and a row that cannot be predicted, print
// "PredictVanta ridge - <error>".
core::Result<familyio::Predictor> Open(const familyio::ModelRef& model);

}  // namespace ridgereg
