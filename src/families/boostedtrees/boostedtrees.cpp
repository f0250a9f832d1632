/*
 * Trains boosted-tree candidates, keeps the better of the best new one and the stored model, and
 * opens stored models for prediction. TrainCandidates checks the data, reads the stored
 * configuration, then gives ParallelFor three callbacks that draw, fit and report candidate k; all
 * three work on slot k of one shared vector. Afterwards the candidates are sorted and the winner
 * is weighed against the stored model on the same test rows. The regression and two-class entry
 * points differ only in the objective, which also selects the score and the file suffix. Both ways
 * of opening a model read it through the same file cache.
 */
#include "families/boostedtrees/boostedtrees.h"

#include <fmt/printf.h>

#include <algorithm>
#include <optional>

#include "core/console.h"
#include "core/training_clock.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "data/test_measures.h"
#include "data/confusion_matrix.h"
#include "families/boostedtrees/model_file.h"
#include "families/boostedtrees/tree_config.h"
#include "families/familyio/candidate_search.h"
#include "families/familyio/familyio.h"
#include "families/familyio/progress_line.h"
#include "families/familyio/row_predictor.h"
#include "families/familyio/stored_model.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/names.h"

namespace boostedtrees {
namespace {

constexpr char kFamily[] = "Run boostedtrees";
// The boundary at which a two-class candidate is scored.
constexpr double kBoundary = 0.5;

// Prints the message and returns it as the error, with no candidates and the no-accuracy mark in
// place of a score.
TrainingOutcome Failed(const std::string& message) {
  console::ErrorShort(std::string(kFamily) + " - " + message);
  return {{}, {core::Error("Error: boostedtrees - " + message), "", algoutils::kNoAccuracy}};
}

// Answers nullopt when the data can be trained on. The emptiness test has to come first, because
// the width is taken from front(), which is undefined on an empty vector.
std::optional<std::string> DataProblem(const base::Dataset& data, Objective objective) {
  if (data.XTrain.empty() || data.XTest.empty()) return "training or test rows are empty";
  if (data.XTrain.size() != data.YTrain.size() || data.XTest.size() != data.YTest.size()) {
    return fmt::sprintf("%d training rows for %d targets, %d test rows for %d targets", data.XTrain.size(),
                        data.YTrain.size(), data.XTest.size(), data.YTest.size());
  }
  const size_t width = data.XTrain.front().size();
  if (width == 0) return "training rows hold no values";
  if (!familyio::AllRowsHaveWidth(data.XTrain, width) || !familyio::AllRowsHaveWidth(data.XTest, width)) {
    return fmt::sprintf("every training and test row must have %d values", width);
  }
  if (objective == Objective::kLogistic) {
    // Compared exactly, so classes coded as 1 and 2, or as -1 and 1, are refused rather than
    // mapped.
    for (double label : data.YTrain) {
      if (label != 0 && label != 1) return "two-class trees learn the labels 0 and 1 only";
    }
  }
  return std::nullopt;
}

// The competition's measure of predictions of the test rows.
double Score(Objective objective, const std::vector<double>& ytest, const std::vector<double>& predictions) {
  if (objective == Objective::kLogistic) return algoutils::CountConfusion(ytest, predictions, kBoundary).accuracy;
  // The measure the extended competition judges every family by.
  return algoutils::StrictForecastaccuracy(ytest, predictions);
}

const char* SuffixOf(Objective objective) {
  return objective == Objective::kLogistic ? boostedtrees::kTwoClassSuffix : boostedtrees::kRegressionSuffix;
}

}  // namespace

// The parameter file alone decides whether this is a first run; the model file is not opened until
// the stored model is scored. An unreadable parameter file gives a warning and the run goes on as
// a first one.
TrainingOutcome TrainCandidates(const base::Dataset& data, const familyio::FitArgs& args, Objective objective) {
  console::InfoShort(kFamily);
  if (auto problem = DataProblem(data, objective)) return Failed(*problem);
  if (args.modelruns < 1) return Failed(fmt::sprintf("modelruns is %d, at least 1 is needed", args.modelruns));

  // The suffix keeps the two objectives apart: training both on sales.csv stores sales_jsonbtr and
  // sales_jsonbtc, so neither replaces the other.
  const std::string modelname = modelfiles::ModelName(args.filename, SuffixOf(objective));
  const std::string modelpath = modelfiles::PathIn(args.models_folder, modelname);
  const std::string parampath = modelpath + modelfiles::kParamSuffix;
  std::optional<StoredConfig> stored;
  if (auto read = ReadConfigFile(parampath); read.ok()) {
    stored = *read;
  } else {
    familyio::WarnUnreadableParamFile(kFamily, parampath, read.message());
  }
  const bool firstrun = !stored.has_value();

  // Drawn one after the other on the calling thread, so a run is the same
  // whatever the pool's size; the fits run side by side.
  const auto count = static_cast<size_t>(args.modelruns);
  std::vector<Candidate> candidates(count);
  familyio::CandidateBudget budget(args.deadline, count);
  // With five runs, a first run tries the default configuration, a forest, a thin forest and two
  // random draws. A later run tries the stored configuration and four draws near it.
  const auto draw = [&](size_t k) {
    if (k == 0 && firstrun) {
      candidates[k].config = TreeConfig{};
      candidates[k].config.seed = DrawSeed();
    } else if (k == 0) {
      // The stored configuration with its seed: it fits the stored model again.
      candidates[k].config = stored->config;
    } else if (k == 1 && firstrun) {
      candidates[k].config = ForestConfig(objective);
    } else if (k == 2 && firstrun) {
      candidates[k].config = ThinForestConfig(data.XTrain.front().size(), objective);
    } else {
      candidates[k].config = firstrun ? DrawConfig() : DrawNear(stored->config);
    }
  };
  // Each candidate's share of the pool: fewer candidates than threads fit
  // on several threads each, of those idle as the fit starts.
  const auto share = static_cast<unsigned>(std::max<size_t>(1, core::workers::ThreadCount() / count));
  const auto fit = [&](size_t k) {
    Candidate& candidate = candidates[k];
    // Set before anything can return: the field's default of 0 would otherwise read as a real
    // score for a candidate that was skipped or failed.
    candidate.accuracy = algoutils::kNoAccuracy;
    if (!budget.Start(k)) return;
    core::workers::RunWide(share, [&](const std::function<unsigned()>& threads) {
      auto model = Booster::Fit(data.XTrain, data.YTrain, objective, candidate.config, threads);
      if (!model.ok()) {
        console::ErrorShort(std::string(kFamily) + " - " + model.message());
        return;
      }
      // Asks for the thread count again, since the number available may have changed during the
      // fit.
      auto predictions = model->Predict(data.XTest, static_cast<int>(threads()));
      if (!predictions.ok()) {
        console::ErrorShort(std::string(kFamily) + " - " + predictions.message());
        return;
      }
      candidate.accuracy = Score(objective, data.YTest, *predictions);
      // Moved in last, after the predictions are scored, so a candidate that holds a model also
      // has its score.
      candidate.model = std::move(model).value();
    });
  };
  const auto trainingStart = core::TrainingStart();
  int done = 0;
  // Only the best model so far is kept (the first of equals, as the sort
  // below keeps it): on a large file every fitted model held at once would
  // cost more than the rows.
  std::optional<size_t> best_so_far;
  // best_so_far and done are shared without a lock, so reports must not run side by side.
  const auto report = [&](size_t k) {
    if (!budget.Tried(k)) return;
    Candidate& candidate = candidates[k];
    if (candidate.model) {
      // For scores 0.8, 0.9, 0.9 the second replaces the first and frees its model, and the third,
      // being only equal, is freed. The losers keep their configuration and score for the returned
      // list.
      if (!best_so_far || candidate.accuracy > candidates[*best_so_far].accuracy) {
        if (best_so_far) candidates[*best_so_far].model.reset();
        best_so_far = k;
      } else {
        candidate.model.reset();
      }
    }
    console::InfoShort(std::string(kFamily) + " - " +
                       fmt::sprintf("Sub-Model %d - Mape:%.5f, ", k + 1, candidate.accuracy) +
                       ConfigText(candidate.config) + "\n");
    familyio::PrintProgress("boostedtrees", ++done, args.modelruns, trainingStart);
  };
  if (core::Status ran = core::workers::ParallelFor(count, draw, fit, report); !ran.ok()) {
    return Failed(ran.message());
  }
  // The budget knows candidates by the index they were drawn with, so this has to precede the
  // sort. After the sort best_so_far no longer points at the right slot.
  budget.KeepTried(candidates);

  familyio::SortBestFirst(candidates);
  const Candidate& best = candidates.front();
  const auto tuning = [&] { return ConfigText(best.config) + fmt::sprintf(", Mape=%.3f", best.accuracy); };
  // Scores the stored model afresh on this run's test rows, because a score saved from another
  // split would not be comparable.
  const auto score_stored = [&]() -> std::optional<double> {
    auto model = ReadModel(modelpath, args.passphrase);
    core::Result<std::vector<double>> predictions = std::vector<double>{};
    if (model.ok()) predictions = model->Predict(data.XTest);
    return familyio::FreshScoreBy(kFamily, modelpath, model.status(), predictions,
                                  [&](const std::vector<double>& values) {
                                    return Score(objective, data.YTest, values);
                                  });
  };
  // write_model dereferences best.model and kept_text dereferences stored, so the first may run
  // only when storable holds and the second only when a configuration was read.
  const core::Result<double> kept = familyio::KeepTheBetter({
      .first_run = firstrun,
      .best = best.accuracy,
      .storable = best.model.has_value() && best.accuracy > algoutils::kNoAccuracy,
      .score_stored = score_stored,
      .print = console::InfoShort,
      .first_run_text = [&] { return std::string(kFamily) + " First Run Storing " + tuning() + " for next run"; },
      .better_text =
          [&](std::optional<double>) {
            return std::string(kFamily) + " Found Better Values - Storing " + tuning() + " for next run";
          },
      .kept_text =
          [&](double storedscore) {
            return std::string(kFamily) + " Not updating, the stored model is better: " +
                   ConfigText(stored->config) + fmt::sprintf(", Mape=%.3f", storedscore);
          },
      .write_model =
          [&] {
            const core::Status written = WriteModel(modelpath, *best.model, args.passphrase);
            if (!written.ok()) console::ErrorShort(std::string(kFamily) + " - " + written.message());
            return written;
          },
      .write_params = [&] { return WriteConfigFile(parampath, {best.config, best.accuracy}); },
  });
  if (!kept.ok()) {
    return {{}, {core::Error("Error: Cannot write algorithm - boostedtrees"), "", algoutils::kNoAccuracy, budget.TriedCount()}};
  }
  // Nothing usable was fitted and nothing was stored before.
  const bool usable = best.model.has_value() || !firstrun;
  // usable is worked out beforehand because best refers into the vector being moved. If every fit
  // failed, a later run still names the stored model, while a first run returns an empty name.
  return {std::move(candidates), {core::Status::Ok(), usable ? modelname : "", *kept, budget.TriedCount()}};
}

// Passes on the result alone; the candidates, and the fitted model the best one holds, are
// released here.
core::Result<familyio::FamilyOutcome> TrainRegression(const base::Dataset& data, const familyio::FitArgs& args) {
  return familyio::OutcomeOf(TrainCandidates(data, args, Objective::kSquaredError).result);
}

core::Result<familyio::FamilyOutcome> TrainTwoClass(const base::Dataset& data, const familyio::FitArgs& args) {
  return familyio::OutcomeOf(TrainCandidates(data, args, Objective::kLogistic).result);
}

core::Result<familyio::Predictor> Open(const familyio::ModelRef& ref) {
  const std::string path = modelfiles::ModelPath(ref.models_folder, ref.model_name, ref.usedeploy);
  return familyio::PredictorOf(
      modelfiles::ReadThrough<Booster>(path, ref.passphrase, [&] { return ReadModel(path, ref.passphrase); }),
      [](const Booster& model, const std::vector<double>& values) -> core::Result<double> {
        // The single row is wrapped as a batch of one. Predict answers one value per row or an
        // error, so front() is valid once the status is ok.
        auto answers = model.Predict({values});
        if (!answers.ok()) return answers.status();
        return answers->front();
      },
      "PredictVanta boostedtrees - ");
}

core::Result<familyio::RowsPredictor> OpenRows(const familyio::ModelRef& ref) {
  const std::string path = modelfiles::ModelPath(ref.models_folder, ref.model_name, ref.usedeploy);
  auto model =
      modelfiles::ReadThrough<Booster>(path, ref.passphrase, [&] { return ReadModel(path, ref.passphrase); });
  if (!model.ok()) return model.status();
  // The closure holds its own copy of what the cache returned, since the local result ends with
  // this call.
  return familyio::RowsPredictor(
      [model = model.value()](base::RowsView rows) { return model->Predict(rows); });
}

}  // namespace boostedtrees
