#include <fmt/printf.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/console.h"
#include "core/files.h"
#include "data/accuracy.h"
#include "families/gradientboost/gradientboost.h"
#include "families/gradientboost/model_file.h"
#include "families/gradientboost/param_file.h"
#include "families/symreg/progress.h"
#include "modelfiles/names.h"

namespace symreg {
namespace {

algoutils::FamilyResult Failure(const std::string& text) { return {core::Error(text), "", -1, 0}; }

// The parameter file's text before a store, so that a failed model write can
// put it back: the model and parameter files change together or not at all.
class ParamFileGuard {
 public:
  explicit ParamFileGuard(std::string path) : path_(std::move(path)) {
    if (core::Result<std::string> text = core::ReadFile(path_); text.ok()) previous_ = std::move(*text);
  }
  void Restore() const {
    if (previous_) {
      core::WriteFileAtomic(path_, *previous_, 0666).IgnoreError();
    } else {
      std::remove(path_.c_str());
    }
  }

 private:
  std::string path_;
  std::optional<std::string> previous_;
};

// Writes the parameter file and then the model file; on any failure the
// parameter file is put back as it was.
core::Status StoreBest(const node& best, const std::string& modelName, const std::string& mainfilepath) {
  const ParamFileGuard previousParams(ParamFilePathGB(modelName, mainfilepath));
  core::Status status = storeparamsGB(best.sbfit, modelName, best.mape, mainfilepath);
  if (status.ok()) status = writeGradientBoosting(*best.model, "", modelName, mainfilepath);
  if (!status.ok()) previousParams.Restore();
  return status;
}

}  // namespace

RungbOutcome Rungb(const op::Matrix& XCols, const std::vector<double>& YTrain, const op::Matrix& XTestCols,
                   const std::vector<double>& YTest, const std::string& filename, const std::string& depvar,
                   int modelruns, int totruns, int /*previousruns*/, double searchtuner,
                   const std::string& mainfilepath) {
  RungbOutcome outcome;
  console::Info("Rungb");
  const std::string modelName = modelfiles::ModelName(filename, modelfiles::kBoostingSuffix);
  const StoredParamsGB stored = readparamsGB(modelName, mainfilepath);
  if (stored.mape <= algoutils::kNoAccuracy) {
    console::Error("Rungb - Could not read JSON configuration parameters");
    outcome.result = Failure("Error: Cannot create directory: Models or Deploy");
    return outcome;
  }
  if (modelruns < 1) {
    outcome.result = Failure("Error: at least one model run is needed - symreg gb");
    return outcome;
  }
  const bool firstRun = !stored.error.ok();

  for (int j = 0; j < modelruns; ++j) {
    console::Info("Rungb - " +
                  fmt::sprintf("...Gradient Optimization Models Being Analysed for Best Parameters: %d of %d Models",
                               j + 1, totruns) +
                  "\n\n");
    node record;
    if (firstRun) {
      NewFitCmdResult drawn = newFitCmd(fitCmd{}, 0);
      record.bestconfig = std::move(drawn.cmd);
      record.fc = std::move(drawn.copy);
      record.sbfit = std::move(drawn.text);
    } else if (j == 0) {
      FitCmdText replay = constructFitstruct(stored.config);
      record.bestconfig = std::move(replay.cmd);
      record.sbfit = std::move(replay.text);
    } else {
      NewFitCmdResult drawn = newFitCmd(stored.config, 1);
      record.bestconfig = std::move(drawn.cmd);
      record.fc = std::move(drawn.copy);
      record.sbfit = std::move(drawn.text);
    }
    core::Result<FittedGB> fitted =
        dogb(record.bestconfig, filename, depvar, XCols, YTrain, XTestCols, YTest, searchtuner);
    if (fitted.ok()) {
      record.model = std::move(fitted->model);
      record.mape = fitted->mape;
    }
    console::Info(fmt::sprintf("Rungb MAPE - %.3f", record.mape));
    outcome.nodes.push_back(std::move(record));
    AdvanceProgress();
  }

  std::stable_sort(outcome.nodes.begin(), outcome.nodes.end(),
                   [](const node& a, const node& b) { return a.mape > b.mape; });
  if (std::none_of(outcome.nodes.begin(), outcome.nodes.end(), [](const node& n) { return n.model != nullptr; })) {
    console::Error("Rungb - no gradient boosting model could be fitted");
    outcome.nodes.clear();
    outcome.result = Failure("Error: no gradient boosting model could be fitted - symreg gb");
    return outcome;
  }
  const node& best = outcome.nodes.front();
  const bool usable = best.model != nullptr && best.mape > algoutils::kNoAccuracy;
  double accuracy = best.mape;
  bool store = false;
  if (firstRun) {
    console::Info(fmt::sprintf("Rungb Gradient Boosting First Run Updating Mape and Program with Mape=%.3f for next run",
                               best.mape));
    store = usable;
  } else if (stored.mape < best.mape) {
    console::Info(fmt::sprintf(
        "Rungb Gradient Boosting Found Better Values - Updating Mape and Storing program with New Mape=%.3f (Old "
        "Mape=%.3f) for next run",
        best.mape, stored.mape));
    store = usable;
  } else {
    console::Info(fmt::sprintf(
        "Rungb Gradient Boosting Not updating Mape and Program - older values are better for next run: Old "
        "Mape=%.3f (New Mape=%.3f)",
        stored.mape, best.mape));
    accuracy = stored.mape;
  }

  if (store) {
    const core::Status written = StoreBest(best, modelName, mainfilepath);
    if (!written.ok()) {
      console::Error("Rungb Cannot write gradient boosting algorithm - " + written.message());
      outcome.nodes.clear();
      outcome.result = Failure("Error: Cannot write algorithm - symreg gb");
      return outcome;
    }
  }
  outcome.result = {core::Status::Ok(), modelName, accuracy, modelruns};
  return outcome;
}

}  // namespace symreg
