// Gradient-descent linear regression family (model-name suffix "_jsonlgr").
//
// Training fits several linear models by batch gradient descent on scaled
// inputs, each with another learning rate drawn around the stored one, scores
// them on the test rows, and replaces the model and parameter files only when
// the best beats the accuracy stored in the parameter file.
#pragma once

#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/family_result.h"
#include "families/familyio/family.h"
#include "families/lineargradient/predict.h"

namespace lineargradient {

// The family's model names are the CSV base name and this suffix; prediction
// dispatch finds the family by it (families/registry).
inline constexpr char kModelSuffix[] = "_jsonlgr";

using Rows = std::vector<std::vector<double>>;

// Number of descent steps of every sub-model.
inline constexpr int kNumberIteration = 800;
// Number of candidate learning rates drawn per training.
inline constexpr int kCandidateRates = 5000;
// The learning rate of the first sub-model when nothing is stored.
inline constexpr double kFirstRunAlpha = 1.2;

// One sub-model: its predictor (holding no rows once training returns), its
// accuracy on the test rows and its learning rate.
struct Candidate {
  lineargd::PredictSlice model;
  double accuracy = 0;
  double alpha = 0;
};

struct TrainingOutcome {
  std::vector<Candidate> candidates;  // best first; empty when training stopped early
  algoutils::FamilyResult result;
};

// Trains modelruns sub-models on inputs/y, scores them on xtestmain/ytest
// (left unchanged) and stores the best in models_folder when it wins. Empty
// rows or targets, and a learner failure, give accuracy -1 with no error; a
// constant input column trains like any other (see Normalize). modelruns below 1, rows and targets that differ in
// number, rows of unequal width and an unreadable parameter line are errors;
// so is a model file that cannot be written. totruns is not used. The model
// file is sealed and opened with passphrase.
TrainingOutcome TrainCandidates(base::RowsView inputs, const std::vector<double>& y, base::RowsView xtestmain,
                                 const std::vector<double>& ytest, const std::string& filename,
                                 const std::string& depvar, int modelruns, int totruns, double searchtuner,
                                 const std::string& models_folder, const std::string& passphrase,
                                 const familyio::Deadline& deadline = {});

// The family's training verb: TrainCandidates on the dataset's rows.
core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args);

// Opens the stored model, from the process's file cache, for predictions of
// rows of input values; each row must hold one value per model input. A model
// that cannot be opened, and a row that cannot be predicted, print
// "PredictVanta lineargradient - <error>".
core::Result<familyio::Predictor> Open(const familyio::ModelRef& model);

}  // namespace lineargradient
