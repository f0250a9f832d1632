#include "families/lineargradient/lineargradient.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/console_hold.h"
#include "core/random.h"
#include "core/training_clock.h"
#include "core/worker_pool.h"
#include "data/accuracy.h"
#include "data/random_draws.h"
#include "families/familyio/candidate_search.h"
#include "families/familyio/familyio.h"
#include "families/familyio/row_predictor.h"
#include "families/familyio/progress_line.h"
#include "families/familyio/stored_model.h"
#include "families/lineargradient/gradient.h"
#include "families/lineargradient/learn.h"
#include "families/lineargradient/model_file.h"
#include "families/lineargradient/normalize.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/names.h"

namespace lineargradient {
namespace {

TrainingOutcome Failed(const std::string& message) {
  console::ErrorShort("Run Lineargradient- " + message);
  return {{}, {core::Error("Error: lineargradient - " + message), "", -1}};
}

// A stop that the orchestrator counts as a failed family without an error.
TrainingOutcome Unusable() { return {{}, {core::Status::Ok(), "", -1}}; }

std::optional<std::string> ShapeProblem(base::RowsView inputs, const std::vector<double>& y, base::RowsView xtest,
                                        const std::vector<double>& ytest) {
  return familyio::ShapeProblem(inputs, y, xtest, ytest, inputs.front().size());
}

std::vector<double> Drain(lineargd::PredictionQueue& queue) {
  std::vector<double> values;
  while (auto value = queue.Receive()) values.push_back(*value);
  return values;
}

// Rows first..last of xtest taken trips times through the scaling's round
// trip (ScaleRows, then RestoreRows), as trips sub-models before left them.
Rows TestRowsAfter(base::RowsView xtest, size_t trips, const lineargd::Normalized& scaling, size_t first, size_t last) {
  Rows rows;
  rows.reserve(last - first);
  for (size_t i = first; i < last; ++i) rows.emplace_back(xtest[i].begin(), xtest[i].end());
  for (size_t t = 0; t < trips; ++t) {
    lineargd::ScaleRows(rows, scaling.means, scaling.ranges);
    lineargd::RestoreRows(rows, scaling.means, scaling.ranges);
  }
  return rows;
}

// A sub-model's predictions of the test rows as trips sub-models before left
// them, predicted a block of rows at a time so that no sub-model copies them
// all.
core::Result<std::vector<double>> PredictTestRows(lineargd::PredictSlice model, base::RowsView xtest, size_t trips,
                                                  const lineargd::Normalized& scaling) {
  constexpr size_t kBlockRows = 4096;
  std::vector<double> predictions;
  predictions.reserve(xtest.size());
  for (size_t first = 0; first < xtest.size(); first += kBlockRows) {
    Rows block = TestRowsAfter(xtest, trips, scaling, first, std::min(first + kBlockRows, xtest.size()));
    model.predictData = &block;
    lineargd::PredictionQueue queue(model.PredictLength());
    RETURN_IF_ERROR(model.Predict(queue, 1));
    const std::vector<double> values = Drain(queue);
    predictions.insert(predictions.end(), values.begin(), values.end());
  }
  return predictions;
}

// The model an earlier training stored, scored afresh on the test rows.
std::optional<double> ScoreStored(const std::string& modelpath, base::RowsView xtest, const std::vector<double>& ytest,
                                  double searchtuner, const std::string& passphrase) {
  auto model = ReadModel(modelpath, passphrase);
  core::Result<std::vector<double>> predictions = std::vector<double>{};
  if (model.ok()) {
    std::vector<double> values;
    values.reserve(xtest.size());
    std::vector<double> row;
    for (const std::span<const double> values_of_row : xtest) {
      row.assign(values_of_row.begin(), values_of_row.end());
      auto prediction = lineargd::PredictRow(*model, row);
      if (!prediction.ok()) {
        predictions = prediction.status();
        break;
      }
      values.push_back(*prediction);
    }
    if (predictions.ok()) predictions = std::move(values);
  }
  return familyio::FreshScore("Run Lineargradient", modelpath, model.status(), predictions, ytest, searchtuner,
                              /*two_row_rule=*/true);
}

}  // namespace

TrainingOutcome TrainCandidates(base::RowsView inputs, const std::vector<double>& y, base::RowsView xtestmain,
                                 const std::vector<double>& ytest, const std::string& filename,
                                 const std::string& depvar, int modelruns, int /*totruns*/,
                                 double searchtuner, const std::string& models_folder,
                                 const std::string& passphrase, const familyio::Deadline& deadline) {
  console::InfoShort("Run Lineargradient");
  if (modelruns < 1) return Failed(fmt::sprintf("modelruns is %d, at least 1 is needed", modelruns));
  lineargd::LearnConfiguration config;
  config.NumberIteration = kNumberIteration;
  config.PrintCostFunction = false;
  config.Depvar = depvar;
  config.Modelruns = modelruns;
  config.Isdeploy = 1;

  const std::string modelname = modelfiles::ModelName(filename, lineargradient::kModelSuffix);
  const std::string modelpath = modelfiles::PathIn(models_folder, modelname);
  const std::string parampath = modelpath + modelfiles::kParamSuffix;
  const std::optional<familyio::StoredParams> stored =
      familyio::ReadParamFileOrFirstRun("Run Lineargradient", parampath);
  const bool firstrun = !stored.has_value();
  const double storedalpha = firstrun ? kFirstRunAlpha : stored->value;

  const std::vector<double> rates =
      firstrun ? algoutils::RandFloats(0.24, kFirstRunAlpha * 1.5, kCandidateRates)
               : algoutils::RandFloats(0.5 * storedalpha, 1.5 * storedalpha, kCandidateRates);
  console::InfoShort(
      "Run Lineargradient- TARN Performing Linear Gradient Deep Learning of Data...Models Being Searched for "
      "Best Parameters");

  if (y.empty() || inputs.empty() || xtestmain.empty()) {
    console::WarnShort("Run Lineargradient- Y, Input or XTEST data is empty.");
    return Unusable();
  }
  if (auto problem = ShapeProblem(inputs, y, xtestmain, ytest)) return Failed(*problem);

  // Every sub-model scales the training rows the same way, so their scaling
  // tells up front whether the learner can learn them at all (it fails on the
  // rows, whatever the learning rate) and how each sub-model finds the test
  // rows. A learner that cannot learn them fails the first sub-model, where a
  // sequential run stops: only that one is drawn and tried.
  const core::Result<lineargd::Normalized> scaling = lineargd::Normalize(inputs);
  const size_t count = scaling.ok() ? static_cast<size_t>(modelruns) : 1;
  // Each sub-model predicts the test rows in place and restores them only up
  // to rounding, so sub-model k predicts them as the k before it left them.
  // All scale by the same means and ranges, so those rows are known before
  // any sub-model runs: they are the caller's rows taken k times through that
  // round trip (until a round trip changes no bit; from there on the rows
  // stay as they are). Each sub-model makes its own rows a block at a time,
  // the caller's rows stay as they were.
  std::vector<size_t> stateOf(count);
  bool settled = !scaling.ok();
  std::vector<double> probe;  // the rows as the latest round trip left them, side by side
  if (!settled) {
    for (const auto& row : xtestmain) probe.insert(probe.end(), row.begin(), row.end());
  }
  size_t states = 1;
  const auto nextState = [&] {
    Rows rows;
    size_t at = 0;
    bool same = true;
    // Round trips row by row, as ScaleRows and RestoreRows make them.
    for (const auto& row : xtestmain) {
      rows.assign(1, std::vector<double>(probe.begin() + static_cast<std::ptrdiff_t>(at),
                                         probe.begin() + static_cast<std::ptrdiff_t>(at + row.size())));
      lineargd::ScaleRows(rows, scaling->means, scaling->ranges);
      lineargd::RestoreRows(rows, scaling->means, scaling->ranges);
      if (std::memcmp(rows[0].data(), probe.data() + at, row.size() * sizeof(double)) != 0) same = false;
      std::copy(rows[0].begin(), rows[0].end(), probe.begin() + static_cast<std::ptrdiff_t>(at));
      at += row.size();
    }
    if (same) {
      settled = true;
    } else {
      ++states;
    }
  };
  // The learning rates are drawn one after the other as a sequential run
  // draws them; the sub-models then learn side by side on the worker pool and
  // are taken in the order they were drawn.
  const auto trainingStart = core::TrainingStart();
  std::vector<double> alphas(count);
  std::vector<std::optional<Candidate>> learned(count);
  familyio::CandidateBudget budget(deadline, count);
  const auto draw = [&](size_t k) {
    const auto u = static_cast<size_t>(core::globalrng::Int63n(kCandidateRates - 1));
    alphas[k] = k == 0 ? storedalpha : rates[u + 1];
    if (k > 0 && !settled) nextState();
    stateOf[k] = states - 1;
  };
  // A failed scaling leaves no rows, on which the descent fails.
  const lineargd::Normalized unscalable;
  const lineargd::Normalized& scaled = scaling.ok() ? *scaling : unscalable;
  std::vector<std::string> failures(count);
  // What a sub-model prints while it learns, kept to follow its dumps.
  std::vector<std::string> learnedLines(count);
  const auto learn = [&](size_t k) {
    if (!budget.Start(k)) return;
    console::HoldLines hold(&learnedLines[k]);
    lineargd::LearnConfiguration own = config;
    own.Alpha = alphas[k];
    auto model = lineargd::LearnScaled(own, scaled, y, nullptr, /*dumpData=*/false);
    if (!model.ok()) {
      failures[k] = "Error: " + model.message();
      return;
    }
    const core::Result<std::vector<double>> predictions = PredictTestRows(*model, xtestmain, stateOf[k], scaled);
    if (!predictions.ok()) {
      failures[k] = "Error: " + predictions.message();
      return;
    }
    const double mape = familyio::CandidateAccuracy(ytest, *predictions, searchtuner, /*measure_two_rows=*/true);
    learned[k] = Candidate{std::move(*model), mape, own.Alpha};
  };
  // A sub-model's dumps, what it printed while it learnt and its failure, in
  // the order a sequential run prints them, are written when its turn comes
  // rather than held for every sub-model at once: the texts of all rows cost
  // more than the rows.
  const auto dumpAndFailure = [&](size_t k) {
    if (console::DumpsEnabled()) {
      lineargd::LearnConfiguration own = config;
      own.Alpha = alphas[k];
      console::Dump("Config=" + lineargd::ConfigurationText(own));
      familyio::DumpRows("Inputs=", inputs);
      console::Dump("Y=" + familyio::ListText(y));
      familyio::DumpRowTexts("xtest=", xtestmain.size(), [&](size_t i) {
        return familyio::ListText(TestRowsAfter(xtestmain, stateOf[k], scaled, i, i + 1).front());
      });
      lineargd::DumpLinearGradientData(scaled.rows);
    }
    console::PrintRaw(learnedLines[k]);
    std::string().swap(learnedLines[k]);
    if (!failures[k].empty()) console::PrintLine(failures[k]);
  };
  std::vector<Candidate> candidates;
  candidates.reserve(count);
  bool stopped = false;
  const auto report = [&](size_t k) {
    if (!budget.Tried(k)) return;
    dumpAndFailure(k);
    if (stopped || !learned[k]) {
      stopped = true;
      return;
    }
    candidates.push_back(std::move(*learned[k]));
    const Candidate& submodel = candidates.back();
    console::PrintLine(fmt::sprintf("Sub-Model %d - MAPE: %.3f (alpha=%0.5f)", k + 1, submodel.accuracy, submodel.alpha));
    familyio::PrintProgress("gradient descent", static_cast<int>(k) + 1, modelruns, trainingStart);
  };
  if (core::Status ran = core::workers::ParallelFor(count, draw, learn, report); !ran.ok()) {
    return Failed(ran.message());
  }
  if (stopped) return Unusable();

  familyio::SortBestFirst(candidates);
  const Candidate& best = candidates.front();
  console::PrintLine(
      fmt::sprintf("Best Model %d - MAPE: %.3f, Alpha: %.3f", modelruns, best.accuracy, best.alpha));

  const auto tuning = [&] { return fmt::sprintf("Alpha=%.3f, Mape=%.3f", best.alpha, best.accuracy); };
  const core::Result<double> kept = familyio::KeepTheBetter({
      .first_run = firstrun,
      .best = best.accuracy,
      .storable = best.accuracy > algoutils::kNoAccuracy,
      .score_stored = [&] { return ScoreStored(modelpath, xtestmain, ytest, searchtuner, passphrase); },
      .print = console::InfoShort,
      .first_run_text =
          [&] { return "Run Lineargradient First Run Updating Mape and Alpha to " + tuning() + " for next run"; },
      .better_text =
          [&](std::optional<double>) {
            return "Run Lineargradient Found Better Values - Updating Mape and Alpha to " + tuning() +
                   " for next run";
          },
      .kept_text =
          [&](double storedmape) {
            return "Run Lineargradient Not updating Mape and Alpha older values better for next run: " +
                   fmt::sprintf("Alpha=%.3f, Mape=%.3f", stored->value, storedmape);
          },
      .write_model = [&] { return WriteModel(modelpath, best.model, passphrase); },
      .write_params = [&] { return familyio::WriteParamFile(parampath, "alpha", best.alpha, best.accuracy); },
  });
  if (!kept.ok()) return {{}, {core::Error("Error: Cannot write algorithm - lineargradient"), "", -1, budget.TriedCount()}};
  return {std::move(candidates), {core::Status::Ok(), modelname, *kept, budget.TriedCount()}};
}

core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args) {
  return familyio::OutcomeOf(TrainCandidates(data.XTrain, data.YTrain, data.XTest, data.YTest, args.filename,
                                              args.depvar, args.modelruns, args.modelruns, args.searchtuner,
                                              args.models_folder, args.passphrase, args.deadline)
                                 .result);
}

core::Result<familyio::Predictor> Open(const familyio::ModelRef& ref) {
  const std::string path = modelfiles::ModelPath(ref.models_folder, ref.model_name, ref.usedeploy);
  return familyio::PredictorOf(
      modelfiles::ReadThrough<lineargd::PredictSlice>(path, ref.passphrase,
                                                      [&] { return ReadModel(path, ref.passphrase); }),
      lineargd::PredictRow, "PredictVanta lineargradient - ");
}

}  // namespace lineargradient
