// Least-squares linear regression family (model-name suffix "_jsonlrg").
//
// Training fits one least-squares model with intercept on the training rows,
// scores it on the test rows, re-scores the model an earlier training of the
// same CSV base name left in the models folder, and replaces the model file
// only when the new model is strictly more accurate.
#pragma once

#include <string>
#include <vector>

#include "data/family_result.h"

namespace linearregression {

using Rows = std::vector<std::vector<double>>;

// Trains on inputs/y, scores on xtestmain/ytest and keeps the better of the
// new and the stored model in mainfilepath. depvar, modelruns and totruns are
// not used. A failed solver (two or fewer training rows) gives accuracy -1
// without error; a model file that cannot be written is an error. Empty
// training or test rows, rows and targets that differ in number and rows of
// unequal width are errors. The model file is sealed and opened with passphrase.
algoutils::FamilyResult Run(const Rows& inputs, const std::vector<double>& y, const Rows& xtestmain,
                            const std::vector<double>& ytest, const std::string& filename,
                            const std::string& depvar, int modelruns, int totruns, double searchtuner,
                            const std::string& mainfilepath, const std::string& passphrase);

// Predicts one row given as text ("2,3") with the stored model pk, read from
// the deploy subfolder of filepathtomodels when usedeploy is non-zero, opened
// with passphrase. On failure the prediction is -1 with the error.
algoutils::PredictionResult PredictVanta(const std::string& pk, const std::string& inputdata, int usedeploy,
                                         const std::string& filepathtomodels, const std::string& passphrase);

// PredictVanta for the many rows of one request: the stored model is opened
// once, from the process's file cache, and each row is predicted from memory
// with PredictVanta's answers and console lines. Fails, with PredictVanta's
// console line, when the model cannot be opened.
core::Result<algoutils::RowPredictor> OpenPredictor(const std::string& pk, int usedeploy,
                                                   const std::string& filepathtomodels, const std::string& passphrase);

}  // namespace linearregression
