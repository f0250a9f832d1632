#include "families/lineargradient/lineargradient.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/console.h"
#include "core/console_dump.h"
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

std::optional<std::string> ShapeProblem(const Rows& inputs, const std::vector<double>& y, const Rows& xtest,
                                        const std::vector<double>& ytest) {
  return familyio::ShapeProblem(inputs, y, xtest, ytest, inputs.front().size());
}

std::vector<double> Drain(lineargd::PredictionQueue& queue) {
  std::vector<double> values;
  while (auto value = queue.Receive()) values.push_back(*value);
  return values;
}

// Whether a and b hold the very same values, bit for bit.
bool SameBits(const Rows& a, const Rows& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size() ||
        std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(double)) != 0) {
      return false;
    }
  }
  return true;
}

// The model an earlier training stored, scored afresh on the test rows.
std::optional<double> ScoreStored(const std::string& modelpath, const Rows& xtest, const std::vector<double>& ytest,
                                  double searchtuner, const std::string& passphrase) {
  auto model = ReadModel(modelpath, passphrase);
  core::Result<std::vector<double>> predictions = std::vector<double>{};
  if (model.ok()) {
    std::vector<double> values;
    values.reserve(xtest.size());
    for (const auto& row : xtest) {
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

TrainingOutcome TrainCandidates(const Rows& inputs, const std::vector<double>& y, const Rows& xtestmain,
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
  // any sub-model runs. The caller's rows stay as they were; a state equal to
  // the one before is kept once (the rows settle after a few round trips).
  std::vector<Rows> states{xtestmain};
  std::vector<size_t> stateOf(count);
  bool settled = !scaling.ok();
  const auto nextState = [&] {
    Rows next = states.back();
    lineargd::ScaleRows(next, scaling->means, scaling->ranges);
    lineargd::RestoreRows(next, scaling->means, scaling->ranges);
    if (SameBits(next, states.back())) {
      settled = true;
    } else {
      states.push_back(std::move(next));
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
    stateOf[k] = states.size() - 1;
  };
  const auto learn = [&](size_t k) {
    if (!budget.Start(k)) return;
    lineargd::LearnConfiguration own = config;
    own.Alpha = alphas[k];
    Rows xtest = states[stateOf[k]];
    // The texts of all rows cost more than a quiet console should pay for.
    if (console::DumpsEnabled()) {
      console::Dump("Config=" + lineargd::ConfigurationText(own));
      console::Dump("Inputs=" + familyio::RowsText(inputs));
      console::Dump("Y=" + familyio::ListText(y));
      console::Dump("xtest=" + familyio::RowsText(xtest));
    }

    auto model = lineargd::Learn(own, inputs, y, &xtest);
    if (!model.ok()) {
      console::PrintLine("Error: " + model.message());
      return;
    }
    lineargd::PredictionQueue queue(model->PredictLength());
    const core::Status predicted = model->Predict(queue, 1);
    if (!predicted.ok()) {
      console::PrintLine("Error: " + predicted.message());
      return;
    }
    const std::vector<double> predictions = Drain(queue);
    const double mape = familyio::CandidateAccuracy(ytest, predictions, searchtuner, /*measure_two_rows=*/true);

    model->predictData = nullptr;  // the rows are this sub-model's copy
    learned[k] = Candidate{std::move(*model), mape, own.Alpha};
  };
  std::vector<Candidate> candidates;
  candidates.reserve(count);
  bool stopped = false;
  const auto report = [&](size_t k) {
    if (!budget.Tried(k)) return;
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
