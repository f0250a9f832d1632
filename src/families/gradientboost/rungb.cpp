/*
 * Trains a set of gradient boosting candidates and keeps either the best of them or the model
 * stored earlier. TrainCandidates reads the parameter file, then gives the worker pool three
 * steps: draw fixes a configuration and seed, fit trains on them, and report prints the score. The
 * steps share the candidates, seeds and budget by index, so a slot must be drawn before it is
 * fitted. Afterwards the tried candidates are sorted and KeepTheBetter gets callbacks for scoring,
 * messages and writing. Train adapts a dataset to this and passes on only the result.
 */
#include <fmt/printf.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/console.h"
#include "core/files.h"
#include "core/training_clock.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "families/familyio/candidate_search.h"
#include "families/familyio/progress_line.h"
#include "families/familyio/stored_model.h"
#include "families/gradientboost/gradientboost.h"
#include "families/gradientboost/model_file.h"
#include "families/gradientboost/param_file.h"
#include "families/symreg/symreg.h"
#include "modelfiles/names.h"

namespace gradientboost {
namespace {

// A failed training carries no model name, accuracy -1 and zero tried models.
algoutils::FamilyResult Failure(const std::string& text) { return {core::Error(text), "", -1, 0}; }

}  // namespace

TrainingOutcome TrainCandidates(const op::Matrix& XCols, const std::vector<double>& YTrain, const op::Matrix& XTestCols,
                   const std::vector<double>& YTest, const std::string& filename, const std::string& depvar,
                   int modelruns, int totruns, int /*previousruns*/, double searchtuner,
                   const std::string& models_folder, const std::string& passphrase, const familyio::Deadline& deadline) {
  TrainingOutcome outcome;
  console::Info("Rungb");
  const std::string modelName = modelfiles::ModelName(filename, gradientboost::kModelSuffix);
  const StoredParamsGB stored = readparamsGB(modelName, models_folder);
  // Has to precede the casts to size_t below, where -1 would become a huge candidate count.
  if (modelruns < 1) {
    outcome.result = Failure("Error: at least one model run is needed - symreg gb");
    return outcome;
  }
  // A parameter file whose configuration cannot be used starts afresh rather
  // than failing every training until someone deletes it.
  const bool unreadable = stored.accuracy <= algoutils::kNoAccuracy;
  if (unreadable) {
    familyio::WarnUnreadableParamFile("Rungb", ParamFilePathGB(modelName, models_folder),
                                      "its configuration cannot be used");
  }
  const bool firstRun = !stored.error.ok() || unreadable;
  const std::string modelPath = modelfiles::PathIn(models_folder, modelName);

  // Configurations and seeds are drawn one after the other as a sequential run
  // draws them; the fits then run side by side on the worker pool, and their
  // lines and results are taken in the order they were drawn.
  const auto trainingStart = core::TrainingStart();
  // Sized once before the pool starts, so fits running side by side write to their own elements
  // and nothing is reallocated under them.
  outcome.candidates.resize(static_cast<size_t>(modelruns));
  std::vector<uint64_t> seeds(static_cast<size_t>(modelruns));
  familyio::CandidateBudget budget(deadline, seeds.size());
  int done = 0;
  const auto draw = [&](size_t j) {
    console::Info("Rungb - " +
                  fmt::sprintf("...Gradient Optimization Models Being Analysed for Best Parameters: %d of %d Models",
                               j + 1, totruns) +
                  "\n\n");
    Candidate& record = outcome.candidates[j];
    if (firstRun) {
      NewFitCmdResult drawn = newFitCmd(fitCmd{}, 0);
      record.bestconfig = std::move(drawn.cmd);
      record.fc = std::move(drawn.copy);
      record.sbfit = std::move(drawn.text);
    } else if (j == 0) {
      // With a usable file and three runs, candidate 0 repeats the stored configuration, so the
      // earlier settings compete again, while candidates 1 and 2 come from newFitCmd with that
      // configuration as input. A replay leaves fc as it was.
      FitCmdText replay = constructFitstruct(stored.config);
      record.bestconfig = std::move(replay.cmd);
      record.sbfit = std::move(replay.text);
    } else {
      NewFitCmdResult drawn = newFitCmd(stored.config, 1);
      record.bestconfig = std::move(drawn.cmd);
      record.fc = std::move(drawn.copy);
      record.sbfit = std::move(drawn.text);
    }
    seeds[j] = GeneratorSeed(record.bestconfig);
  };
  const auto fit = [&](size_t j) {
    // A candidate the budget does not let start keeps its drawn configuration but gets no model or
    // score.
    if (!budget.Start(j)) return;
    Candidate& record = outcome.candidates[j];
    console::Info("dogb");
    core::Result<FittedGB> fitted =
        FitSeeded(record.bestconfig, seeds[j], filename, depvar, XCols, YTrain, XTestCols, YTest, searchtuner);
    // One failed fit does not end the run: its model stays null and the other candidates go on.
    if (fitted.ok()) {
      record.model = std::move(fitted->model);
      record.accuracy = fitted->accuracy;
    }
  };
  const auto report = [&](size_t j) {
    if (!budget.Tried(j)) return;
    console::Info(fmt::sprintf("Rungb MAPE - %.3f", outcome.candidates[j].accuracy));
    // done counts reported candidates rather than using j, so skipped ones leave no gaps in the
    // progress. It is changed only here, where candidates are taken in turn.
    familyio::PrintProgress("gradient boosting", ++done, modelruns, trainingStart);
  };
  if (core::Status ran = core::workers::ParallelFor(outcome.candidates.size(), draw, fit, report); !ran.ok()) {
    console::Error("Rungb - " + ran.message());
    outcome.candidates.clear();
    outcome.result = Failure("Error: no gradient boosting model could be fitted - symreg gb");
    return outcome;
  }
  // The budget knows candidates by the index they were drawn under, so this must run before the
  // sort moves them.
  budget.KeepTried(outcome.candidates);

  familyio::SortBestFirst(outcome.candidates);
  if (std::none_of(outcome.candidates.begin(), outcome.candidates.end(), [](const Candidate& n) { return n.model != nullptr; })) {
    console::Error("Rungb - no gradient boosting model could be fitted");
    outcome.candidates.clear();
    outcome.result = Failure("Error: no gradient boosting model could be fitted - symreg gb");
    return outcome;
  }
  // A reference into the vector that the callbacks below also use, so candidates must not be
  // cleared or reordered until KeepTheBetter has returned.
  const Candidate& best = outcome.candidates.front();
  const core::Result<double> kept = familyio::KeepTheBetter({
      .first_run = firstRun,
      .best = best.accuracy,
      .storable = best.model != nullptr && best.accuracy > algoutils::kNoAccuracy,
      .score_stored =
          [&] {
            // The stored model is scored again on the present test rows rather than by the
            // accuracy in its parameter file, so old and new are measured on the same data.
            return symreg::ScoreStoredFormulaModel("Rungb", modelPath, XTestCols, YTest, searchtuner, passphrase);
          },
      .print = console::Info,
      .first_run_text =
          [&] {
            return fmt::sprintf(
                "Rungb Gradient Boosting First Run Updating Mape and Program with Mape=%.3f for next run",
                best.accuracy);
          },
      .better_text =
          [&](std::optional<double> storedMape) {
            // Without an old score, kNoAccuracy is printed in its place.
            return fmt::sprintf(
                "Rungb Gradient Boosting Found Better Values - Updating Mape and Storing program with New "
                "Mape=%.3f (Old Mape=%.3f) for next run",
                best.accuracy, storedMape.value_or(algoutils::kNoAccuracy));
          },
      .kept_text =
          [&](double storedMape) {
            return fmt::sprintf(
                "Rungb Gradient Boosting Not updating Mape and Program - older values are better for next run: "
                "Old Mape=%.3f (New Mape=%.3f)",
                storedMape, best.accuracy);
          },
      .write_model =
          [&] {
            // The cause is logged here because the caller gets only a general write error.
            const core::Status written = writeGradientBoosting(*best.model, "", modelName, models_folder, passphrase);
            if (!written.ok()) console::Error("Rungb Cannot write gradient boosting algorithm - " + written.message());
            return written;
          },
      .write_params = [&] { return storeparamsGB(best.sbfit, modelName, best.accuracy, models_folder); },
  });
  if (!kept.ok()) {
    outcome.candidates.clear();
    outcome.result = Failure("Error: Cannot write algorithm - symreg gb");
    return outcome;
  }
  // Reports the accuracy KeepTheBetter returned, which need not be that of the new best candidate.
  outcome.result = {core::Status::Ok(), modelName, *kept, budget.TriedCount()};
  return outcome;
}

core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args) {
  // modelruns is passed twice, the second time as the total shown in the "%d of %d" line.
  return familyio::OutcomeOf(TrainCandidates(data.xcols, data.YTrain, data.xtestcols, data.YTest, args.filename, args.depvar,
                                   args.modelruns, args.modelruns, /*previousruns=*/0, args.searchtuner,
                                   args.models_folder, args.passphrase, args.deadline)
                                 .result);
}

}  // namespace gradientboost
