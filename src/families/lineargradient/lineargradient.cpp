#include "families/lineargradient/lineargradient.h"

#include <fmt/printf.h>

#include <algorithm>
#include <optional>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/random.h"
#include "core/training_clock.h"
#include "data/accuracy.h"
#include "data/random_draws.h"
#include "families/familyio/familyio.h"
#include "families/familyio/row_predictor.h"
#include "families/familyio/progress_line.h"
#include "families/familyio/stored_model.h"
#include "families/lineargradient/learn.h"
#include "families/lineargradient/model_file.h"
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
  if (inputs.size() != y.size() || xtest.size() != ytest.size()) {
    return fmt::sprintf("%d training rows for %d targets, %d test rows for %d targets", inputs.size(),
                        y.size(), xtest.size(), ytest.size());
  }
  const size_t width = inputs.front().size();
  if (!familyio::AllRowsHaveWidth(inputs, width) || !familyio::AllRowsHaveWidth(xtest, width)) {
    return fmt::sprintf("every training and test row must have %d values", width);
  }
  return std::nullopt;
}

std::vector<double> Drain(lineargd::PredictionQueue& queue) {
  std::vector<double> values;
  while (auto value = queue.Receive()) values.push_back(*value);
  return values;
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

TrainingOutcome RunWithSubmodels(const Rows& inputs, const std::vector<double>& y, const Rows& xtestmain,
                                 const std::vector<double>& ytest, const std::string& filename,
                                 const std::string& depvar, int modelruns, int /*totruns*/,
                                 double searchtuner, const std::string& mainfilepath,
                                 const std::string& passphrase) {
  console::InfoShort("Run Lineargradient");
  if (modelruns < 1) return Failed(fmt::sprintf("modelruns is %d, at least 1 is needed", modelruns));
  lineargd::LearnConfiguration config;
  config.NumberIteration = kNumberIteration;
  config.PrintCostFunction = false;
  config.Depvar = depvar;
  config.Modelruns = modelruns;
  config.Isdeploy = 1;

  const std::string modelname = modelfiles::ModelName(filename, modelfiles::kLinearGradientSuffix);
  const std::string modelpath = modelfiles::PathIn(mainfilepath, modelname);
  const std::string parampath = modelpath + modelfiles::kParamSuffix;
  const std::optional<familyio::StoredParams> stored =
      familyio::ReadParamFileOrFirstRun("Run Lineargradient", parampath);
  const bool firstrun = !stored.has_value();
  const double storedalpha = firstrun ? kFirstRunAlpha : stored->value;

  const std::vector<double> candidates =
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

  // The predictors scale and restore their rows in place; they work on a copy
  // so the caller's rows stay exactly as they were.
  Rows xtest = xtestmain;
  const auto trainingStart = core::TrainingStart();
  std::vector<nodegr> submodels;
  submodels.reserve(static_cast<size_t>(modelruns));
  for (int k = 0; k < modelruns; ++k) {
    const auto u = static_cast<size_t>(core::globalrng::Int63n(kCandidateRates - 1));
    config.Alpha = k == 0 ? storedalpha : candidates[u + 1];

    console::Dump("Config=" + lineargd::ConfigurationText(config));
    console::Dump("Inputs=" + familyio::RowsText(inputs));
    console::Dump("Y=" + familyio::ListText(y));
    console::Dump("xtest=" + familyio::RowsText(xtest));

    auto model = lineargd::Learn(config, inputs, y, &xtest);
    if (!model.ok()) {
      console::PrintLine("Error: " + model.message());
      return Unusable();
    }
    lineargd::PredictionQueue queue(model->PredictLength());
    const core::Status predicted = model->Predict(queue, 1);
    if (!predicted.ok()) {
      console::PrintLine("Error: " + predicted.message());
      return Unusable();
    }
    const std::vector<double> predictions = Drain(queue);
    double mape = algoutils::Forecastaccuracy(ytest, predictions, searchtuner);
    if (predictions.size() == 2) mape = algoutils::kNoAccuracy;

    model->predictData = nullptr;  // the rows are this call's copy
    submodels.push_back({std::move(*model), mape, config.Alpha});
    console::PrintLine(fmt::sprintf("Sub-Model %d - MAPE: %.3f (alpha=%0.5f)", k + 1, mape, config.Alpha));
    familyio::PrintProgress("gradient descent", k + 1, modelruns, trainingStart);
  }

  std::stable_sort(submodels.begin(), submodels.end(),
                   [](const nodegr& a, const nodegr& b) { return a.mape > b.mape; });
  const nodegr& best = submodels.front();
  console::PrintLine(
      fmt::sprintf("Best Model %d - MAPE: %.3f, Alpha: %.3f", modelruns, best.mape, best.alpha));

  const std::optional<double> storedmape =
      firstrun ? std::nullopt : ScoreStored(modelpath, xtestmain, ytest, searchtuner, passphrase);
  if (firstrun) {
    console::InfoShort("Run Lineargradient First Run Updating Mape and Alpha to " +
                       fmt::sprintf("Alpha=%.3f, Mape=%.3f", best.alpha, best.mape) + " for next run");
  } else if (!familyio::NewBestWins(firstrun, storedmape, best.mape)) {
    console::InfoShort("Run Lineargradient Not updating Mape and Alpha older values better for next run: " +
                       fmt::sprintf("Alpha=%.3f, Mape=%.3f", stored->value, *storedmape));
    return {std::move(submodels), {core::Status::Ok(), modelname, *storedmape, modelruns}};
  } else {
    console::InfoShort("Run Lineargradient Found Better Values - Updating Mape and Alpha to " +
                       fmt::sprintf("Alpha=%.3f, Mape=%.3f", best.alpha, best.mape) + " for next run");
  }

  const double bestmape = best.mape;
  if (bestmape > algoutils::kNoAccuracy) {
    // The model goes first: a failed write leaves both files as they were. A
    // parameter file that cannot be written only costs the next training its
    // narrowed search.
    if (!WriteModel(modelpath, best.model, passphrase).ok()) {
      return {{}, {core::Error("Error: Cannot write algorithm - lineargradient"), "", -1, modelruns}};
    }
    familyio::WriteParamFile(parampath, "alpha", best.alpha, best.mape).IgnoreError();
  }
  return {std::move(submodels), {core::Status::Ok(), modelname, bestmape, modelruns}};
}

algoutils::FamilyResult Run(const Rows& inputs, const std::vector<double>& y, const Rows& xtestmain,
                            const std::vector<double>& ytest, const std::string& filename,
                            const std::string& depvar, int modelruns, int totruns, double searchtuner,
                            const std::string& mainfilepath, const std::string& passphrase) {
  return RunWithSubmodels(inputs, y, xtestmain, ytest, filename, depvar, modelruns, totruns, searchtuner,
                          mainfilepath, passphrase)
      .result;
}

core::Result<algoutils::RowPredictor> OpenPredictor(const std::string& pk, int usedeploy,
                                                   const std::string& filepathtomodels,
                                                   const std::string& passphrase) {
  const std::string path = modelfiles::ModelPath(filepathtomodels, pk, usedeploy);
  return familyio::RowPredictorOf(
      modelfiles::ReadThrough<lineargd::PredictSlice>(path, passphrase,
                                                      [&] { return ReadModel(path, passphrase); }),
      lineargd::PredictRow,
      "PredictVanta lineargradient - ");
}

algoutils::PredictionResult PredictVanta(const std::string& pk, const std::string& inputdata, int usedeploy,
                                         const std::string& filepathtomodels, const std::string& passphrase) {
  return familyio::PredictOneRow(OpenPredictor(pk, usedeploy, filepathtomodels, passphrase), inputdata);
}

}  // namespace lineargradient
