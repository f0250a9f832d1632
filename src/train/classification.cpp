#include "train/classification.h"

#include <fmt/printf.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <vector>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/files.h"
#include "core/json.h"
#include "core/syserror.h"
#include "core/timefmt.h"
#include "core/training_clock.h"
#include "data/dataset.h"
#include "data/numeric.h"
#include "db/tarndb.h"
#include "deploy/deploycopy.h"
#include "deploy/sftplogin.h"
#include "families/registry/family_registry.h"
#include "modelfiles/names.h"
#include "train/record_store.h"
#include "train/test_row_predictor.h"
#include "train/training_common.h"

namespace train {
namespace {

constexpr char kNoDataText[] = "ERROR No data.  Check if you have correct dependent variable specified.";

// The input text of one test row: every value with six decimals, joined by ",".
std::string TestRowText(const std::vector<double>& row) {
  std::string text;
  for (size_t c = 0; c < row.size(); ++c) {
    if (c) text += ',';
    text += fmt::sprintf("%f", row[c]);
  }
  return text;
}

// Deploys the winning model as the request's mode asks; returns DeployedTo.
std::string Deploy(const TrainingRequest& request, const std::string& algokey,
                   const std::string& model_name) {
  const std::string& folder = request.modelsfolder;
  switch (request.deploy) {
    case 0:
      return "Local Machine Models Folder";
    case 1: {
      const std::string deploy_folder = modelfiles::DeployFolder(folder);
      if (::mkdir(deploy_folder.c_str(), 0755) != 0 && errno != EEXIST) {
        console::WarnShort("Runall Logisticregression Cannot create directory:" + deploy_folder +
                           " Error=" + core::OsErrorText("mkdir " + deploy_folder, errno));
      }
      auto copied = algoutils::Deploycopy(modelfiles::PathIn(folder, model_name),
                                          modelfiles::PathIn(deploy_folder, model_name));
      // The record must not claim a copy that is not there.
      if (!copied.ok()) return "ERROR: Deploying to Local Machine Deploy Folder: " + copied.message();
      return "Local Machine Deploy Folder";
    }
    case tarnftp::kRemoteDeployFolder:
    case tarnftp::kRemoteModelsFolder: {
      const bool to_deploy = request.deploy == tarnftp::kRemoteDeployFolder;
      auto sent = tarnftp::Sftplogin(algokey, model_name, request.deploy, request.tarnremotepath,
                                     request.credsfile, tarnftp::kSendModel);
      if (sent.ok()) {
        return std::string(to_deploy ? "Remote Machine Deploy Folder: " : "Remote Machine Models Folder: ") +
               *sent;
      }
      console::ErrorShort(to_deploy ? "Runall Logisticregression deploying to remote machine"
                                    : "Runall Logisticregression deploying to remote machine folder");
      return std::string(to_deploy ? "ERROR: Deploying to Remote Machine Deploy Folder: "
                                   : "ERROR: Deploying to Remote Machine Models Folder: ") +
             sent.message();
    }
    default:
      return "";
  }
}

}  // namespace

ClassifierWinner ChooseClassifier(double logistic_accuracy, double neural_accuracy) {
  const families::FamilyEntry* winner =
      Winner(families::kClassificationTieOrder, [&](const families::FamilyEntry* family) {
        return family == &families::kLogistic ? logistic_accuracy : neural_accuracy;
      });
  return winner == &families::kLogistic ? ClassifierWinner::Logistic : ClassifierWinner::Neural;
}

std::optional<std::string> BelowThreshold(double accuracy, double threshold) {
  if (!(accuracy < threshold)) return std::nullopt;
  return "Prediction Accuracy below threshold skipping model: " +
         fmt::sprintf("Prediction Accuracy of Model=%.2f, Threshold Accuracy=%.2f", accuracy, threshold);
}

core::json::Json ClassifierRecord(const TrainingRequest& request, const ClassifierRecordFields& fields) {
  core::json::Json record;
  record["Algokey"] = fields.algokey;
  record["Algo"] = fields.model_name;
  record["Forecastaccuracy"] = algoutils::ToFixed(fields.accuracy, 3);
  record["DependentVariable"] = request.depvar;
  record["Filename"] = request.filename;
  record["Fieldnames"] = fields.fieldnames;
  record["TestResultsFile"] = fields.results_file;
  record["Deployed"] = request.deploy;
  record["DeployedTo"] = fields.deployed_to;
  record["Created"] = fields.created;
  record["Fullpathtomodels"] = request.modelsfolder;
  record["Identifier"] = request.identifier;
  record["AccuracyThreshold"] = fields.threshold;
  return record;
}

TrainingOutcome Runall(const TrainingRequest& request) {
  console::PrintRaw(fmt::sprintf(
      "Running Logistic Regression...%d Models Being Searched for Best Parameters\n\n", request.modelruns));
  const double threshold = MinAccuracyPercent(request.minaccuracy) / 100;
  console::InfoShort("Runall Logisticregression");
  const core::TrainingClock clock;  // the families count their progress lines from here
  const std::string algokey = modelfiles::AlgorithmKey(request.filename);
  const std::string& folder = request.modelsfolder;

  base::Dataset data = base::LoadDataFromCSVCol(request.filename, request.depvar, 0.75);
  if (data.XTrain.empty() || data.YTrain.empty()) {
    console::PrintLine(kNoDataText);
    console::ErrorShort("Runall Logisticregression No X and Y data");
    if (!data.cause.empty()) console::ErrorShort("Runall Logisticregression Training data - " + data.cause);
    return FailedTraining("No data - check if dependent variable exists.", kNoDataText);
  }

  // The logistic family scales the training and test rows in place; every
  // later step works on those rows, the network included.
  const families::FitArgs args = FitArgsOf(request, folder);
  std::map<const families::FamilyEntry*, algoutils::FamilyResult> results;
  bool all_failed = true;
  for (const families::FamilyEntry* family : families::kClassificationRunOrder) {
    const algoutils::FamilyResult& result = results[family] = family->train(data, args);
    if (!result.error.ok()) console::ErrorShort(family->skipped + result.error.message());
    all_failed = all_failed && !result.error.ok();
  }
  if (all_failed) {
    console::ErrorShort("Runall Logisticregression skipping all");
    return FailedTraining("Fatal Error in Logistics Runall", "");
  }

  // A failed family competes with the accuracy it returned.
  const algoutils::FamilyResult& won =
      results[Winner(families::kClassificationTieOrder,
                     [&](const families::FamilyEntry* family) { return results[family].accuracy; })];
  if (auto rejection = BelowThreshold(won.accuracy, threshold)) {
    console::WarnShort("Runall Logisticregression " + *rejection);
    return FailedTraining(*rejection, "");
  }
  // A failed family can only come out ahead under a negative threshold; it
  // left no model to predict with.
  if (!won.error.ok() || won.model_name.empty()) {
    return FailedTraining("No Model Found. Try adjusting the modeltuner.", "");
  }
  const std::string& model_name = won.model_name;

  const std::string results_file = modelfiles::PathIn(folder, algokey + modelfiles::kPredictionsSuffix);
  // The network prints itself for the first row only.
  const TestRowPredictor predict =
      OpenTestRowPredictor(families::FamilyByName(families::kTestRowOrder, model_name),
                           {.model_name = model_name, .models_folder = folder, .passphrase = request.passphrase});
  std::vector<double> predictions;
  predictions.reserve(data.YTest.size());
  for (size_t j = 0; j < data.YTest.size(); ++j) predictions.push_back(predict(TestRowText(data.XTest[j])));
  (void)base::SaveDataToCSVCol(
      results_file, data.XTest, data.YTest, false, predictions, data.labels,
      std::vector<std::string>(data.thedates.begin() + static_cast<long>(data.XTrain.size()),
                               data.thedates.end()));
  const std::string fieldnames = JoinTexts(data.labels, ",");
  const std::string deployed_to = Deploy(request, algokey, model_name);

  const core::json::Json record = ClassifierRecord(request, {.algokey = algokey,
                                                             .model_name = model_name,
                                                             .accuracy = won.accuracy,
                                                             .fieldnames = fieldnames,
                                                             .results_file = results_file,
                                                             .deployed_to = deployed_to,
                                                             .created = core::Rfc3339Nano(),
                                                             .threshold = threshold});
  const std::string record_json = core::json::MarshalIndent(record);
  console::Dump(record_json);
  const core::Status stored = StoreTrainingRecord(folder, algokey, record_json, [](const RecordFileWrites& files) {
    console::ErrorShort("Runall Logisticregression deploying - " + files.record.message());
    if (!files.pending.ok()) console::ErrorShort("Runall Logisticregression deploying - " + files.pending.message());
  });
  if (!stored.ok()) return FailedTraining(stored.message(), "");

  if (request.deploy == tarnftp::kRemoteDeployFolder || request.deploy == tarnftp::kRemoteModelsFolder) {
    (void)tarnftp::Sftplogin(algokey, model_name, request.deploy, request.tarnremotepath, request.credsfile,
                             tarnftp::kSendRecord);
  }

  TrainingOutcome outcome;
  outcome.text = record_json;
  outcome.algokey = algokey;
  outcome.model_name = model_name;
  return outcome;
}

TrainingOutcome dotraininglogistic(const TrainingRequest& request) {
  console::RequestInfo("dotraininglogistic");
  // Refused before anything is read, written or allocated for the runs.
  if (auto problem = ModelrunsProblem(request.modelruns)) {
    console::Error("dotraininglogistic - " + *problem);
    return {core::Error(*problem), "", "", ""};
  }
  TrainingOutcome outcome = Runall(request);
  if (!outcome.error.ok()) {
    console::Error("dotraininglogistic - " + outcome.error.message());
    return {outcome.error, "", "", ""};
  }
  return outcome;
}

}  // namespace train
