#include "families/symreg/symreg.h"

#include <fmt/printf.h>

#include <algorithm>
#include <optional>

#include "core/console.h"
#include "core/files.h"
#include "data/accuracy.h"
#include "families/familyio/stored_model.h"
#include "families/symreg/model_file.h"
#include "families/symreg/param_file.h"
#include "families/symreg/progress.h"
#include "gpestimator/gp.h"
#include "modelfiles/names.h"

namespace symreg {
namespace {

// Fits one configuration and scores its best program on the test rows. A
// configuration the estimator refuses scores as unusable; a fit error still
// leaves whatever the search reached.
nodegp TryConfiguration(const GPConfig& config, const op::Matrix& XCols, const std::vector<double>& YTrain,
                        const op::Matrix& XTestCols, const std::vector<double>& YTest, double searchtuner) {
  nodegp node;
  node.bestconfig = config;
  node.mape = algoutils::kNoAccuracy;
  core::Result<GP> gp = NewGP(config);
  if (!gp.ok()) {
    console::Error("Run - " + gp.message());
    return node;
  }
  gp->Fit(XCols, YTrain, nullptr, nullptr, nullptr, nullptr, true).IgnoreError();
  const core::Result<std::vector<double>> predictions = gp->Predict(XTestCols, false);
  const std::vector<double> ypred = predictions.ok() ? *predictions : std::vector<double>{};
  node.mape = ypred.size() == 2 ? algoutils::kNoAccuracy : algoutils::Forecastaccuracy(YTest, ypred, searchtuner);
  if (core::Result<Program> best = gp->BestProgram(); best.ok()) node.model = std::move(*best);
  return node;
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
std::optional<StoredParams> ReadStoredParams(const std::string& modelName, const std::string& mainfilepath) {
  core::Result<StoredParams> stored = readparams(modelName, mainfilepath);
  if (stored.ok()) return std::move(*stored);
  const std::string path = ParamFilePath(modelName, mainfilepath);
  if (core::FileExists(path)) familyio::WarnUnreadableParamFile("Run", path, stored.message());
  return std::nullopt;
}

}  // namespace

RunOutcome RunWithNodes(const op::Matrix& XCols, const std::vector<double>& YTrain,
                        const op::Matrix& XTestCols, const std::vector<double>& YTest,
                        const std::string& filename, const std::string& /*depvar*/, int modelruns,
                        int totruns, int /*simplemode*/, double searchtuner, const std::string& mainfilepath,
                        const std::string& passphrase) {
  RunOutcome outcome;
  console::Info("Run");
  const std::string modelName = modelfiles::ModelName(filename, modelfiles::kSymregSuffix);
  const std::string modelPath = modelfiles::PathIn(mainfilepath, modelName);
  if (modelruns < 1) {
    outcome.result = {core::Error("Error: at least one model run is needed - symreg"), "", -1, 0};
    return outcome;
  }

  const std::optional<StoredParams> stored = ReadStoredParams(modelName, mainfilepath);
  for (int i = 1; i <= modelruns; ++i) {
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
    outcome.nodes.push_back(TryConfiguration(config, XCols, YTrain, XTestCols, YTest, searchtuner));
    console::Info(fmt::sprintf("Run MAPE - %.3f", outcome.nodes.back().mape));
    AdvanceProgress();
  }

  std::stable_sort(outcome.nodes.begin(), outcome.nodes.end(),
                   [](const nodegp& a, const nodegp& b) { return a.mape > b.mape; });
  const nodegp& best = outcome.nodes.front();
  const bool storable = best.mape > algoutils::kNoAccuracy;
  double accuracy = best.mape;
  bool store = false;
  const std::optional<double> storedMape =
      stored ? ScoreStoredFormulaModel("Run", modelPath, XTestCols, YTest, searchtuner, passphrase)
             : std::nullopt;
  if (!stored) {
    console::Info(fmt::sprintf("Run Gradient XP First Run Updating Mape and Program with Mape=%.3f for next run",
                               best.mape));
    store = storable;
  } else if (familyio::NewBestWins(false, storedMape, best.mape)) {
    console::Info(fmt::sprintf(
        "Run Gradient XP Found Better Values - Updating Mape and Storing program with New Mape=%.3f (Old "
        "Mape=%.3f) for next run",
        best.mape, storedMape.value_or(algoutils::kNoAccuracy)));
    store = storable;
  } else {
    console::Info(fmt::sprintf(
        "Run Gradient XP Not updating Mape and Program - older values are better for next run: Old Mape=%.3f "
        "(New Mape=%.3f)",
        *storedMape, best.mape));
    accuracy = *storedMape;
  }

  if (store) {
    // The model goes first: a failed write leaves both files as they were. A
    // parameter file that cannot be written only costs the next training its
    // replayed configuration.
    const core::Status written = writeProgram(best.model, modelPath, modelName, passphrase);
    if (!written.ok()) {
      console::Error("Run Cannot write SYMREG algorithm - " + written.message());
      outcome.nodes.clear();
      outcome.result = {core::Error("Error: Cannot write algorithm - symreg"), "", -1, 0};
      return outcome;
    }
    storeparams(best.bestconfig, modelName, best.mape, mainfilepath).IgnoreError();
  }
  outcome.result = {core::Status::Ok(), modelName, accuracy, modelruns};
  return outcome;
}

algoutils::FamilyResult Run(const op::Matrix& XCols, const std::vector<double>& YTrain,
                            const op::Matrix& XTestCols, const std::vector<double>& YTest,
                            const std::string& filename, const std::string& depvar, int modelruns,
                            int totruns, int simplemode, double searchtuner, const std::string& mainfilepath,
                            const std::string& passphrase) {
  return RunWithNodes(XCols, YTrain, XTestCols, YTest, filename, depvar, modelruns, totruns, simplemode,
                      searchtuner, mainfilepath, passphrase)
      .result;
}

}  // namespace symreg
