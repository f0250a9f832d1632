// Gradient-descent linear regression family (model-name suffix "_jsonlgr").
//
// Training fits several linear models by batch gradient descent on scaled
// inputs, each with another learning rate drawn around the stored one, scores
// them on the test rows, and replaces the model and parameter files only when
// the best beats the accuracy stored in the parameter file.
#pragma once

#include <string>
#include <vector>

#include "data/family_result.h"
#include "families/lineargradient/predict.h"

namespace lineargradient {

using Rows = std::vector<std::vector<double>>;

// Number of descent steps of every sub-model.
inline constexpr int kNumberIteration = 800;
// Number of candidate learning rates drawn per training.
inline constexpr int kCandidateRates = 5000;
// The learning rate of the first sub-model when nothing is stored.
inline constexpr double kFirstRunAlpha = 1.2;

// One sub-model: its predictor (holding no rows once training returns), its
// accuracy on the test rows and its learning rate.
struct nodegr {
  lineargd::PredictSlice model;
  double mape = 0;
  double alpha = 0;
};

struct TrainingOutcome {
  std::vector<nodegr> submodels;  // best first; empty when training stopped early
  algoutils::FamilyResult result;
};

// Trains modelruns sub-models on inputs/y, scores them on xtestmain/ytest
// (left unchanged) and stores the best in mainfilepath when it wins. Empty
// rows or targets, and a learner failure (a training column of range 0), give
// accuracy -1 with no error. modelruns below 1, rows and targets that differ in
// number, rows of unequal width and an unreadable parameter line are errors;
// so is a model file that cannot be written. totruns is not used. The model
// file is sealed and opened with passphrase.
TrainingOutcome RunWithSubmodels(const Rows& inputs, const std::vector<double>& y, const Rows& xtestmain,
                                 const std::vector<double>& ytest, const std::string& filename,
                                 const std::string& depvar, int modelruns, int totruns, double searchtuner,
                                 const std::string& mainfilepath, const std::string& passphrase);

// RunWithSubmodels without the sub-model list.
algoutils::FamilyResult Run(const Rows& inputs, const std::vector<double>& y, const Rows& xtestmain,
                            const std::vector<double>& ytest, const std::string& filename,
                            const std::string& depvar, int modelruns, int totruns, double searchtuner,
                            const std::string& mainfilepath, const std::string& passphrase);

// Predicts one row given as text ("2,3"; an unreadable value counts as 0) with
// the stored model pk, read from the deploy subfolder of filepathtomodels when
// usedeploy is non-zero, opened with passphrase. The row must hold one value
// per model input. On failure the prediction is -1 with the error.
algoutils::PredictionResult PredictVanta(const std::string& pk, const std::string& inputdata, int usedeploy,
                                         const std::string& filepathtomodels, const std::string& passphrase);

// PredictVanta for the many rows of one request: the stored model is opened
// once, from the process's file cache, and each row is predicted from memory
// with PredictVanta's answers and console lines. Fails, with PredictVanta's
// console line, when the model cannot be opened.
core::Result<algoutils::RowPredictor> OpenPredictor(const std::string& pk, int usedeploy,
                                                   const std::string& filepathtomodels, const std::string& passphrase);

}  // namespace lineargradient
