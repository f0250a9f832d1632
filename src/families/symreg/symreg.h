// Symbolic-regression family (model-name suffix "_jsongp").
//
// Training fits the genetic-programming estimator once per configuration:
// fresh random configurations on a first training, else the stored
// configuration followed by perturbations of it. Each fitted formula is scored
// on the test rows with the forecast accuracy; the best replaces the model and
// parameter files only on a first training or when it beats the stored
// accuracy. The prediction entry reads this family's model files and, through
// the same entry, gradient-boosting ("_jsongb") model files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset.h"
#include "data/family_result.h"
#include "families/familyio/family.h"
#include "gp/op/operator.h"
#include "gpestimator/gp_config.h"
#include "gpestimator/program.h"

namespace symreg {

// The family's model names are the CSV base name and this suffix; prediction
// dispatch finds the family by it (families/registry).
inline constexpr char kModelSuffix[] = "_jsongp";

// One configuration tried: the best program of its fit (empty when the search
// reached none), its accuracy on the test rows and the configuration.
struct Candidate {
  Program model;
  double accuracy = 0;
  GPConfig bestconfig;
};

struct TrainingOutcome {
  std::vector<Candidate> candidates;  // best first; empty when training failed
  algoutils::FamilyResult result;  // runs: the number of configurations tried
};

// Trains on XCols/YTrain (inputs by column), scores on XTestCols/YTest and
// keeps the better of the new best and the model stored in models_folder by an
// earlier training of the same CSV base name (filename's last element without
// extension). modelruns configurations are tried (totruns is only shown in
// the progress lines). Exactly two test rows score every configuration
// -9999999999, so nothing is stored. The result's accuracy is the best
// score, or the stored accuracy when the stored model stays. Fails only when
// modelruns is below 1, or with "Error: Cannot write algorithm - symreg" when
// the model file cannot be written (the parameter file is then left as it was).
// depvar and simplemode are not used. The model file is sealed and opened with
// passphrase. The candidates' programs read XCols and YTrain where they lie
// (no copy of the training rows is made): both must outlive the outcome.
TrainingOutcome TrainCandidates(const op::Matrix& XCols, const std::vector<double>& YTrain,
                        const op::Matrix& XTestCols, const std::vector<double>& YTest,
                        const std::string& filename, const std::string& depvar, int modelruns, int totruns,
                        int simplemode, double searchtuner, const std::string& models_folder,
                        const std::string& passphrase,
                                 const familyio::Deadline& deadline = {});

// The family's training verb: TrainCandidates on the dataset's columns.
core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args);

// The accuracy on the test rows (given by columns) of the formula or boosting
// model stored at modelPath by an earlier training, opened with passphrase;
// nullopt when there is none or it cannot score these rows (it then counts as
// absent, with a WARN line under the family's context).
std::optional<double> ScoreStoredFormulaModel(std::string_view family, const std::string& modelPath,
                                              const op::Matrix& XTestCols, const std::vector<double>& YTest,
                                              double searchtuner, const std::string& passphrase);

// Opens the stored model, from the process's file cache, for predictions of
// rows of input values. Serves "vanilla" (formula) and "boosting" model files.
// A model file that cannot be read prints "Predict - <error>" and fails; a row
// the model cannot predict answers its error and -1; a file whose model is
// unusable (unknown flavor, undecodable model) answers -1 without an error.
core::Result<familyio::Predictor> Open(const familyio::ModelRef& model);

}  // namespace symreg
