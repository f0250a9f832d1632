#include "train/regression.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>

#include <fmt/printf.h>

#include "core/console.h"
#include "core/console_dump.h"
#include "core/files.h"
#include "core/json.h"
#include "core/numtext.h"
#include "core/syserror.h"
#include "core/timefmt.h"
#include "core/training_clock.h"
#include "data/accuracy.h"
#include "data/dataset.h"
#include "data/numeric.h"
#include "db/tarndb.h"
#include "deploy/deploycopy.h"
#include "deploy/sftplogin.h"
#include "families/registry/family_registry.h"
#include "families/symreg/progress.h"
#include "modelfiles/names.h"
#include "train/record_store.h"
#include "train/target_stats.h"
#include "train/test_row_predictor.h"
#include "train/training_common.h"

namespace train {
namespace {

constexpr double kFailedFamily = -9999999999.0;

// "[[1 2] [3 4]]", numbers in their default text form.
std::string RowsText(const base::Rows& rows) {
  std::string out = "[";
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r) out += ' ';
    out += '[';
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (c) out += ' ';
      out += core::FormatV(rows[r][c]);
    }
    out += ']';
  }
  return out + "]";
}

// The input text of one test row: six decimals for a single input, five
// decimals joined by "," for several.
std::string RowInputText(const std::vector<double>& row) {
  if (row.size() == 1) return fmt::sprintf("%.6f", row[0]);
  std::string text;
  for (size_t c = 0; c < row.size(); ++c) {
    if (c) text += ',';
    text += fmt::sprintf("%.5f", row[c]);
  }
  return text;
}

void PrintAndLog(const TrainingRequest& request, const std::string& line) {
  console::PrintLine(line);
  if (request.streamlog) request.streamlog(line);
}

// Deploys the winning model as the request's mode asks; returns DeployedTo.
std::string Deploy(const TrainingRequest& request, const std::string& algokey, const std::string& model_name) {
  const std::string& folder = request.modelsfolder;
  switch (request.deploy) {
    case 0:
      return folder;
    case 1: {
      std::string deploy_folder = modelfiles::DeployFolder(folder);
      if (::mkdir(deploy_folder.c_str(), 0755) != 0) {
        console::Warn("Deploycopy Algoutils Cannot create directory:" + deploy_folder +
                      " Error=" + core::OsErrorText("mkdir " + deploy_folder, errno));
      }
      auto copied = algoutils::Deploycopy(modelfiles::PathIn(folder, model_name),
                                          modelfiles::PathIn(deploy_folder, model_name));
      // The record must not claim a copy that is not there.
      if (!copied.ok()) return "ERROR: Deploying to Local Machine Deploy Folder: " + copied.message();
      return deploy_folder;
    }
    case tarnftp::kRemoteDeployFolder:
    case tarnftp::kRemoteModelsFolder: {
      bool to_deploy = request.deploy == tarnftp::kRemoteDeployFolder;
      auto sent = tarnftp::Sftplogin(algokey, model_name, request.deploy, request.tarnremotepath,
                                     request.credsfile, tarnftp::kSendModel);
      if (sent.ok()) {
        return std::string(to_deploy ? "Remote Machine Deploy Folder: " : "Remote Machine Models Folder: ") + *sent;
      }
      console::Error(std::string(to_deploy ? "Runallxp Remote machine deploy - "
                                           : "Runallxp Remote machine model folder - ") +
                     sent.message());
      return std::string(to_deploy ? "ERROR: Deploying to Remote Machine Deploy Folder: "
                                   : "ERROR: Deploying to Remote Machine Models Folder: ") +
             sent.message();
    }
    default:
      return "";
  }
}

}  // namespace

TrainingOutcome Runallxp(const TrainingRequest& request) {
  const std::string algokey = modelfiles::AlgorithmKey(request.filename);
  const std::string& folder = request.modelsfolder;
  console::Info("Runallxp");
  const core::TrainingClock clock;  // the families count their progress lines from here
  symreg::ResetProgress(request.modelruns);
  console::PrintRaw(fmt::sprintf(
      "TARN Performing Multi-Variate Deep Learning of Data...Total of %d Models Being Searched for Best Parameters\n\n",
      request.modelruns));

  base::Dataset data = base::LoadDataFromCSVCol(request.filename, request.depvar, 0.75);
  if (data.YTrain.empty()) {
    console::Error("Runallxp No Ydata found");
    if (!data.cause.empty()) console::Error("Runallxp Training data - " + data.cause);
    return FailedTraining("No data - check if dependent variable exists.",
                "ERROR No data.  Check if you have correct dependent variable specified.");
  }

  // Every family runs whatever the others did; a failed one scores the
  // failure marker.
  struct Outcome {
    double accuracy = kFailedFamily;
    std::string model_name;
  };
  std::map<const families::FamilyEntry*, Outcome> outcomes;
  families::FitArgs args = FitArgsOf(request, folder);
  for (const families::FamilyEntry* family : families::kRegressionRunOrder) {
    Outcome& outcome = outcomes[family];
    algoutils::FamilyResult result = family->train(data, args);
    args.previous_runs = result.runs;
    if (!result.error.ok()) {
      PrintAndLog(request, console::FormatLine(console::Stamp::Long, "ERROR",
                                               family->skipped + result.error.message() +
                                                   " for topicid=" + std::to_string(request.topicid)));
      continue;
    }
    outcome = {result.accuracy, result.model_name};
  }

  bool all_failed = true;
  for (const auto& [family, outcome] : outcomes) all_failed = all_failed && outcome.accuracy == kFailedFamily;
  if (all_failed) {
    PrintAndLog(request,
                console::FormatLine(console::Stamp::Long, "WARN",
                                    "Runallxp No Model Found - you may want to reduce the Model Search Tuner and try again"));
    return FailedTraining("No Model Found.", "ERROR No Model");
  }

  const families::FamilyEntry* winner = Winner(
      families::kRegressionTieOrder, [&](const families::FamilyEntry* family) { return outcomes[family].accuracy; });
  const double best = outcomes[winner].accuracy;
  const std::string model_name = outcomes[winner].model_name;

  const double threshold = MinAccuracyPercent(request.minaccuracy) / 100;
  if (threshold > best) {
    std::string sentence = fmt::sprintf("Prediction Accuracy of Model=%.2f, Threshold Accuracy=%.2f", best, threshold);
    console::Warn("Runall Prediction Accuracy below threshold skipping model: " + sentence);
    return FailedTraining("Prediction Accuracy below threshold skipping model: " + sentence, "ERROR No Model");
  }
  if (best == -9999999 || best == kFailedFamily)
    return FailedTraining("No Model Found. Try adjusting the modeltuner or wait for more data.", "ERROR No Model");
  console::Info("Runallxp Best Algorithm for topicid=" + std::to_string(request.topicid) + " is " +
                winner->display_name + " with key=" + model_name +
                " and with MAPE=" + fmt::sprintf("%.3f", best) + " Folderpath=" + folder);
  if (model_name.empty()) return FailedTraining("No Model Found. Try adjusting the modeltuner.", "ERROR No Model");

  const TargetStats stats = ComputeTargetStats(data.YTrain);
  const double ymean = stats.mean;
  const double ystd = stats.std;

  console::Dump("XTest-------------------------------------- " + RowsText(data.XTest));
  const TestRowPredictor predict =
      OpenTestRowPredictor(families::FamilyByName(families::kTestRowOrder, model_name),
                           {.model_name = model_name, .models_folder = folder, .passphrase = request.passphrase});
  std::vector<double> predictions;
  predictions.reserve(data.XTest.size());
  const bool several_inputs = !data.XTest.empty() && data.XTest[0].size() >= 2;
  for (const auto& row : data.XTest) {
    std::string inputs = RowInputText(row);
    if (several_inputs) console::Dump("-------------------XTEST Result:  " + inputs);
    predictions.push_back(predict(inputs));
  }

  const std::string results_file = modelfiles::PathIn(folder, algokey + modelfiles::kPredictionsSuffix);
  (void)base::SaveDataToCSVCol(results_file, data.XTest, data.YTest, false, predictions, data.labels,
                               std::vector<std::string>(data.thedates.begin() + static_cast<long>(data.XTrain.size()),
                                                        data.thedates.end()));
  const std::string fieldnames = JoinTexts(data.labels, ",");
  const std::string deployed_to = Deploy(request, algokey, model_name);

  core::json::Json record;
  record["Algokey"] = algokey;
  record["Algo"] = model_name;
  record["DependentVariable"] = request.depvar;
  record["Forecastaccuracy"] = algoutils::ToFixed(best, 3);
  record["Filename"] = request.filename;
  record["Fieldnames"] = fieldnames;
  record["TestResultsFile"] = results_file;
  record["Deployed"] = request.deploy;
  record["DeployedTo"] = deployed_to;
  record["Created"] = core::Rfc3339Nano();
  record["Fullpathtomodels"] = folder;
  record["YMean"] = ymean;
  record["YStd"] = ystd;
  record["Identifier"] = request.identifier;
  record["AccuracyThreshold"] = threshold;
  const std::string record_json = core::json::MarshalIndent(record);
  console::Dump(record_json);
  const core::Status stored = StoreTrainingRecord(
      folder, algokey, record_json,
      [](const RecordFileWrites& files) {
        if (!files.pending.ok()) console::Error("Runallxp Remote machine deploy folder - " + files.pending.message());
      },
      [&] { return WriteTargetStats(stats, algokey, request.streamlog, request.topicid, folder); });
  if (!stored.ok()) return FailedTraining(stored.message(), "ERROR No Model");

  if (request.streamlog) {
    request.streamlog(
        console::FormatLine(console::Stamp::Long, "INFO",
                            std::string("Runallxp Algorithm Details: BEST Algorithm=") + winner->display_name +
                                ", Algokey=" + algokey + ", Algorithm=" + model_name +
                                ", Dependent Variable=" + request.depvar + ", Independent Variables=" + fieldnames +
                                ", Depoyedto=" + deployed_to + ", TestresultsFile=" + results_file +
                                ", ForecastAccruacy=" + fmt::sprintf("%.3f", best) +
                                ", Number of Rows for Training Data=" + std::to_string(data.XTrain.size()) +
                                " Pathtomodels=" + folder));
  }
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

TrainingOutcome doallxptraining(const TrainingRequest& request) {
  // Refused before anything is read, written or allocated for the runs.
  if (auto problem = ModelrunsProblem(request.modelruns)) {
    console::Error("doallxptraining - " + *problem);
    return {core::Error(*problem), "", "", ""};
  }
  TrainingOutcome outcome = Runallxp(request);
  if (!outcome.error.ok()) {
    console::Error("doallxptraining - " + outcome.error.message());
    return {outcome.error, "", "", ""};
  }
  return outcome;
}

}  // namespace train
