// Least-squares linear regression family (model-name suffix "_jsonlrg").
//
// Training fits one least-squares model with intercept on the training rows,
// scores it on the test rows, re-scores the model an earlier training of the
// same CSV base name left in the models folder, and replaces the model file
// only when the new model is strictly more accurate.
#pragma once

#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/family_result.h"
#include "families/familyio/family.h"

namespace linearregression {

// The family's model names are the CSV base name and this suffix; prediction
// dispatch finds the family by it (families/registry).
inline constexpr char kModelSuffix[] = "_jsonlrg";

using Rows = std::vector<std::vector<double>>;

// The family's training verb: trains on the dataset's training rows, scores
// on its test rows and keeps the better of the new and the stored model in
// args.models_folder. modelruns is not used: one model is fitted. A failed
// solver (two or fewer training rows) gives accuracy -1 without error; a model
// file that cannot be written is an error. Empty training or test rows, rows
// and targets that differ in number and rows of unequal width are errors. The
// model file is sealed and opened with args.passphrase.
core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args);

// Opens the stored model, from the process's file cache, for predictions of
// rows of input values. A model that cannot be opened, and a row that cannot
// be predicted, print "PredictVanta Linearregression -<error>".
core::Result<familyio::Predictor> Open(const familyio::ModelRef& model);

}  // namespace linearregression
