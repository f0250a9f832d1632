#include "families/symreg/symreg.h"

#include <fmt/printf.h>

#include <algorithm>
#include <optional>

#include "core/console.h"
#include "core/files.h"
#include "core/training_clock.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "families/familyio/candidate_search.h"
#include "families/familyio/familyio.h"
#include "families/familyio/progress_line.h"
#include "families/familyio/stored_model.h"
#include "families/symreg/model_file.h"
#include "families/symreg/param_file.h"
#include "gpestimator/gp.h"
#include "modelfiles/names.h"

namespace symreg {
namespace {

// One configuration tried: its estimator is made when the configuration is
// drawn (making it takes the search's clock seed), and fitted later.
struct Trial {
  Candidate node;
  std::optional<GP> gp;  // absent when the estimator refused the configuration
};

// Makes the estimator of config. A configuration the estimator refuses scores
// as unusable.
Trial MakeTrial(const GPConfig& config) {
  Trial trial;
  trial.node.bestconfig = config;
  trial.node.accuracy = algoutils::kNoAccuracy;
  core::Result<GP> gp = NewGP(config);
  if (!gp.ok()) {
    console::Error("Run - " + gp.message());
    return trial;
  }
  trial.gp = std::move(*gp);
  return trial;
}

// Fits the trial's estimator and scores its best program on the test rows; a
// fit error still leaves whatever the search reached.
// The trials share the caller's training rows (their programs read them).
void FitTrial(Trial& trial, const std::shared_ptr<const op::Matrix>& XCols,
              const std::shared_ptr<const std::vector<double>>& YTrain, const op::Matrix& XTestCols,
              const std::vector<double>& YTest, double searchtuner) {
  if (!trial.gp) return;
  GP& gp = *trial.gp;
  gp.FitShared(XCols, YTrain).IgnoreError();
  const core::Result<std::vector<double>> predictions = gp.Predict(XTestCols, false);
  const std::vector<double> ypred = predictions.ok() ? *predictions : std::vector<double>{};
  trial.node.accuracy = familyio::CandidateAccuracy(YTest, ypred, searchtuner);
  if (core::Result<Program> best = gp.BestProgram(); best.ok()) trial.node.model = std::move(*best);
  trial.gp.reset();
}

}  // namespace

// The model an earlier training stored (formula or boosting file), scored
// afresh on the test rows given by columns.
std::optional<double> ScoreStoredFormulaModel(std::string_view family, const std::string& modelPath,
                                              const op::Matrix& XTestCols, const std::vector<double>& YTest,
                                              double searchtuner, const std::string& passphrase) {
  const core::Result<serialModel> stored = readModel(modelPath, passphrase);
  core::Result<std::vector<double>> predictions = std::vector<double>{};
  if (stored.ok()) {
    predictions = stored->Model ? stored->Model->Predict(XTestCols, false)
                                : core::Error("the file holds no model of a known flavor");
  }
  return familyio::FreshScore(family, modelPath, stored.status(), predictions, YTest, searchtuner,
                              /*two_row_rule=*/true);
}

namespace {

// The stored configuration, or nullopt (with a WARN line when the file exists
// but cannot be read) for a first run.
std::optional<StoredParams> ReadStoredParams(const std::string& modelName, const std::string& models_folder) {
  core::Result<StoredParams> stored = readparams(modelName, models_folder);
  if (stored.ok()) return std::move(*stored);
  const std::string path = ParamFilePath(modelName, models_folder);
  if (core::FileExists(path)) familyio::WarnUnreadableParamFile("Run", path, stored.message());
  return std::nullopt;
}

}  // namespace

TrainingOutcome TrainCandidates(const op::Matrix& XCols, const std::vector<double>& YTrain,
                        const op::Matrix& XTestCols, const std::vector<double>& YTest,
                        const std::string& filename, const std::string& /*depvar*/, int modelruns,
                        int totruns, int /*simplemode*/, double searchtuner, const std::string& models_folder,
                        const std::string& passphrase, const familyio::Deadline& deadline) {
  TrainingOutcome outcome;
  console::Info("Run");
  const std::string modelName = modelfiles::ModelName(filename, symreg::kModelSuffix);
  const std::string modelPath = modelfiles::PathIn(models_folder, modelName);
  if (modelruns < 1) {
    outcome.result = {core::Error("Error: at least one model run is needed - symreg"), "", -1, 0};
    return outcome;
  }

  const std::optional<StoredParams> stored = ReadStoredParams(modelName, models_folder);
  // Configurations are drawn one after the other as a sequential run draws
  // them; the fits then run side by side on the worker pool, and their lines
  // and results are taken in the order they were drawn.
  const auto trainingStart = core::TrainingStart();
  std::vector<Trial> trials(static_cast<size_t>(modelruns));
  familyio::CandidateBudget budget(deadline, trials.size());
  int done = 0;
  const auto draw = [&](size_t index) {
    const int i = static_cast<int>(index) + 1;
    console::Info(fmt::sprintf("Run - TARN trying several model combinations...wait GP..Model %d of %d", i, totruns));
    // Each perturbation starts again from the stored configuration.
    GPConfig config;
    if (!stored) {
      config = NewDefaultGPConfig(GPConfig{}, 0);
    } else if (i == 1) {
      config = stored->config;
    } else {
      config = NewDefaultGPConfig(stored->config, 1);
    }
    trials[index] = MakeTrial(config);
  };
  // The fits read the caller's training rows, which outlive them, not a copy.
  const std::shared_ptr<const op::Matrix> sharedXCols(std::shared_ptr<const op::Matrix>(), &XCols);
  const std::shared_ptr<const std::vector<double>> sharedYTrain(std::shared_ptr<const std::vector<double>>(),
                                                                &YTrain);
  const auto fit = [&](size_t index) {
    if (budget.Start(index)) FitTrial(trials[index], sharedXCols, sharedYTrain, XTestCols, YTest, searchtuner);
  };
  const auto report = [&](size_t index) {
    if (!budget.Tried(index)) return;
    console::Info(fmt::sprintf("Run MAPE - %.3f", trials[index].node.accuracy));
    familyio::PrintProgress("symbolic regression", ++done, modelruns, trainingStart);
  };
  if (core::Status ran = core::workers::ParallelFor(trials.size(), draw, fit, report); !ran.ok()) {
    console::Error("Run - " + ran.message());
    outcome.result = {core::Error("Error: no symbolic regression model could be fitted - symreg"), "", -1, 0};
    return outcome;
  }
  budget.KeepTried(trials);
  outcome.candidates.reserve(trials.size());
  for (Trial& trial : trials) outcome.candidates.push_back(std::move(trial.node));

  familyio::SortBestFirst(outcome.candidates);
  const Candidate& best = outcome.candidates.front();
  const core::Result<double> kept = familyio::KeepTheBetter({
      .first_run = !stored,
      .best = best.accuracy,
      .storable = best.accuracy > algoutils::kNoAccuracy,
      .score_stored = [&] { return ScoreStoredFormulaModel("Run", modelPath, XTestCols, YTest, searchtuner, passphrase); },
      .print = console::Info,
      .first_run_text =
          [&] {
            return fmt::sprintf("Run Gradient XP First Run Updating Mape and Program with Mape=%.3f for next run",
                                best.accuracy);
          },
      .better_text =
          [&](std::optional<double> storedMape) {
            return fmt::sprintf(
                "Run Gradient XP Found Better Values - Updating Mape and Storing program with New Mape=%.3f (Old "
                "Mape=%.3f) for next run",
                best.accuracy, storedMape.value_or(algoutils::kNoAccuracy));
          },
      .kept_text =
          [&](double storedMape) {
            return fmt::sprintf(
                "Run Gradient XP Not updating Mape and Program - older values are better for next run: Old "
                "Mape=%.3f (New Mape=%.3f)",
                storedMape, best.accuracy);
          },
      .write_model =
          [&] {
            const core::Status written = writeProgram(best.model, modelPath, modelName, passphrase);
            if (!written.ok()) console::Error("Run Cannot write SYMREG algorithm - " + written.message());
            return written;
          },
      .write_params = [&] { return storeparams(best.bestconfig, modelName, best.accuracy, models_folder); },
  });
  if (!kept.ok()) {
    outcome.candidates.clear();
    outcome.result = {core::Error("Error: Cannot write algorithm - symreg"), "", -1, 0};
    return outcome;
  }
  outcome.result = {core::Status::Ok(), modelName, *kept, budget.TriedCount()};
  return outcome;
}

core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args) {
  return familyio::OutcomeOf(TrainCandidates(data.xcols, data.YTrain, data.xtestcols, data.YTest, args.filename,
                                          args.depvar, args.modelruns, args.modelruns, /*simplemode=*/0,
                                          args.searchtuner, args.models_folder, args.passphrase, args.deadline)
                                 .result);
}

}  // namespace symreg
