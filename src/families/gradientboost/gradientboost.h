// Gradient-boosting family (model-name suffix "_jsongb").
//
// Training fits several boosting models with different configurations: fresh
// random configurations on a first training, else the stored configuration
// (with its seed, so its random choices repeat) followed by configurations
// drawn around it. Each model is scored on the test rows with the forecast
// accuracy; the best replaces the model and parameter files on a first
// training or when it beats the stored accuracy. Stored models are predicted
// by the symbolic-regression family's prediction entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/dataset.h"
#include "data/family_result.h"
#include "families/familyio/family.h"
#include "families/gradientboost/fit_cmd.h"
#include "gp/op/operator.h"
#include "gpboost/gradient_boosting.h"

namespace gradientboost {

// The family's model names are the CSV base name and this suffix; prediction
// dispatch finds the family by it (families/registry).
inline constexpr char kModelSuffix[] = "_jsongb";

namespace op = symreg::op;
namespace meta = symreg::meta;

// One sub-model tried.
struct Candidate {
  std::shared_ptr<const meta::GradientBoosting> model;  // absent when the fit failed
  double accuracy = -1;                                     // accuracy on the test rows
  fitCmd bestconfig;                                    // the configuration used
  std::optional<fitCmd> fc;  // a copy of it; absent for the replayed stored configuration
  std::string sbfit;         // its fit-parameter text
};

struct TrainingOutcome {
  std::vector<Candidate> candidates;         // best first; empty when training failed
  algoutils::FamilyResult result;  // runs: the number of sub-models tried
};

// Trains on XCols/YTrain (inputs by column), scores on XTestCols/YTest and
// keeps the better of the new best and the model stored in models_folder by an
// earlier training of the same CSV base name. modelruns sub-models are tried
// (totruns is only shown in progress lines). Fails with "Error: Cannot create
// directory: Models or Deploy" when a parameter file exists but cannot be
// used; when modelruns is below 1; when every sub-model's fit failed (nothing
// is stored then); and when the new best cannot be stored (the files are then
// left as they were). depvar and previousruns are not used. The model file is
// sealed and opened with passphrase.
TrainingOutcome TrainCandidates(const op::Matrix& XCols, const std::vector<double>& YTrain, const op::Matrix& XTestCols,
                   const std::vector<double>& YTest, const std::string& filename, const std::string& depvar,
                   int modelruns, int totruns, int previousruns, double searchtuner,
                   const std::string& models_folder, const std::string& passphrase,
                                 const familyio::Deadline& deadline = {});

// The family's training verb: Rungb on the dataset's columns. Its models are
// opened by the symbolic-regression family's Open.
core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args);

// One fitted sub-model and its accuracy on the test rows (-9999999999 when
// exactly two test rows were predicted).
struct FittedGB {
  std::shared_ptr<const meta::GradientBoosting> model;
  double accuracy = -1;
};

// Fits one boosting model with configuration cmd (the test rows serve as the
// validation set for early stopping) and scores it. The model's random source
// is seeded with cmd.seed, or from the clock when it is 0. Fails on a loss that
// is not differentiable or with the fit's or prediction's error (each printed).
// filename and depvar are not used.
core::Result<FittedGB> dogb(const fitCmd& cmd, const std::string& filename, const std::string& depvar,
                            const op::Matrix& XCols, const std::vector<double>& YTrain, const op::Matrix& XTestCols,
                            const std::vector<double>& YTest, double searchtuner);

// The seed of a sub-model's random source: cmd.seed, or from the clock when it
// is 0 (each call takes the next clock seed).
uint64_t GeneratorSeed(const fitCmd& cmd);
// dogb without its INFO line, with the random source seeded with seed: the
// seed is settled when the configuration is drawn, so sub-models fitted side
// by side take their clock seeds in the order they were drawn.
core::Result<FittedGB> FitSeeded(const fitCmd& cmd, uint64_t seed, const std::string& filename,
                                 const std::string& depvar, const op::Matrix& XCols,
                                 const std::vector<double>& YTrain, const op::Matrix& XTestCols,
                                 const std::vector<double>& YTest, double searchtuner);

}  // namespace gradientboost
