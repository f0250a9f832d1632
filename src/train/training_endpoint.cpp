/*
 * Carries a parsed training request from its first checks to the text of the answer. RunTraining
 * tests the path, the deploy mode, the families and the time budget in that order, and the first
 * problem ends the request with a console line and an error text. What passes is copied into a
 * TrainingRequest for either the classification or the regression orchestrator.
 */
#include "train/training_endpoint.h"

#include "core/console.h"
#include "core/globals.h"
#include "core/json.h"
#include "train/classification.h"
#include "train/regression.h"
#include "train/time_budget.h"
#include "train/training_common.h"

namespace train {

std::string TrainingEcho(const Training& request) {
  core::json::Json echo;
  echo["Filename"] = request.Filename;
  echo["Depvar"] = request.Depvar;
  echo["Modelruns"] = request.Modelruns;
  echo["Classify"] = request.Classify;
  echo["Deploy"] = request.Deploy;
  echo["Tarnremotepath"] = request.Tarnremotepath;
  echo["Credsfile"] = request.Credsfile;
  return core::json::Marshal(echo) + "\n";
}

std::string RunTraining(const Training& request) {
  int tuner = request.modelsearchtuner;
  // A tuner outside 0 to 100 is replaced by 80, not clamped to the nearer bound: 150 becomes 80
  // and so 0.8 below.
  if (tuner < 0 || tuner > 100) tuner = 80;
  const double searchtuner = tuner / 100.0;
  core::globals::MarkBusy();
  // Refused before anything is read or written.
  for (const auto& problem : {CsvPathProblem(request.Filename), DeployProblem(request.Deploy)}) {
    if (!problem) continue;
    console::Error("training - " + *problem);
    return "{Error: " + *problem + "}";
  }

  const core::Result<FamilySet> families = ChosenFamilySet(request.Families, core::globals::Settings().tarnfamilies);
  if (!families.ok()) {
    console::Error("training - " + families.message());
    return "{Error: " + families.message() + "}";
  }

  const core::Result<std::optional<double>> maxseconds =
      ChosenMaxSeconds(request.Maxseconds, core::globals::Settings().tarnmaxseconds);
  if (!maxseconds.ok()) {
    console::Error("training - " + maxseconds.message());
    return "{Error: " + maxseconds.message() + "}";
  }

  TrainingRequest training;
  training.filename = request.Filename;
  training.depvar = request.Depvar;
  training.modelruns = request.Modelruns;
  training.deploy = request.Deploy;
  training.tarnremotepath = request.Tarnremotepath;
  training.credsfile = request.Credsfile;
  training.searchtuner = searchtuner;
  training.topicid = -999;
  training.modelsfolder = "./models";
  training.passphrase = core::globals::Settings().modelpassphrase;
  training.families = *families;
  training.maxseconds = *maxseconds;
  // Any nonzero Classify selects the two-class training, not just 1.
  TrainingOutcome outcome = request.Classify != 0 ? dotraininglogistic(training) : doallxptraining(training);
  if (!outcome.error.ok()) return "{Error: " + outcome.error.message() + "}";
  return outcome.text;
}

}  // namespace train
