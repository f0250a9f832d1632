// Gradient-boosted tree family on libxgboost, for regression (model-name
// suffix "_jsonbtr", squared error) and two classes ("_jsonbtc", logistic
// loss, the probability of class 1).
//
// Training tries modelruns configurations (tree_config.h), each fitted on the
// training rows and scored on the test rows with the competition's measure:
// the forecast accuracy for regression, the share of test rows classified
// right at the boundary 0.5 for two classes. The best is judged against the
// model an earlier training stored, scored afresh on the same rows; the
// better stays. The configurations are drawn in order with the process's
// generator and each carries its seed to the library, so the same seeds give
// the same model.
//
// Threads: the candidates are tasks of the process's worker pool
// (core::workers::ParallelFor). Each fits with the library on its share of
// the pool (the pool's threads over the candidates, at least one), of which
// it takes only threads that are idle as it starts
// (core::workers::RunWide), so trainings side by side share the pool and
// never run more work at once than it has threads. The library's models and
// answers are the same on any number of threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/family_result.h"
#include "families/boostedtrees/booster.h"
#include "families/familyio/family.h"

namespace boostedtrees {

// The family's model names are the CSV base name and one of these suffixes;
// prediction dispatch finds the family by them (families/registry).
inline constexpr char kRegressionSuffix[] = "_jsonbtr";
inline constexpr char kTwoClassSuffix[] = "_jsonbtc";

struct Candidate {
  TreeConfig config;
  double accuracy = 0;
  std::optional<Booster> model;  // empty when the fit failed
};

struct TrainingOutcome {
  std::vector<Candidate> candidates;  // best first; empty when training failed
  algoutils::FamilyResult result;
};

// The search over configurations on one split; the model and its parameter
// file go to args.modelsfolder as ModelName(args.filename, suffix of objective).
TrainingOutcome TrainCandidates(const base::Dataset& data, const familyio::FitArgs& args, Objective objective);

// The family's training verbs.
core::Result<familyio::FamilyOutcome> TrainRegression(const base::Dataset& data, const familyio::FitArgs& args);
core::Result<familyio::FamilyOutcome> TrainTwoClass(const base::Dataset& data, const familyio::FitArgs& args);

// Opens the stored model, from the process's file cache, for predictions of
// rows of input values (a value, or the probability of class 1). A model that
// cannot be opened, and a row that cannot be predicted, print
// "PredictVanta boostedtrees - <error>".
core::Result<familyio::Predictor> Open(const familyio::ModelRef& model);
// The stored model, from the same cache, for predictions of many rows at
// once: the same answers as Open's, one block of rows per call into the
// library. A model that cannot be opened answers why, printing nothing.
core::Result<familyio::RowsPredictor> OpenRows(const familyio::ModelRef& model);

}  // namespace boostedtrees
