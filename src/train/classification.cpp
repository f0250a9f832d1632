/*
 * Trains a two-class model by letting model families compete and keeping the winner.
 * dotraininglogistic checks the number of model runs and calls Runall, which loads the data,
 * refuses labels other than 0 and 1, scales the rows and trains the families in turn. The winner
 * must reach the accuracy threshold; it then predicts the test rows, is deployed and is described
 * in a stored JSON record. One failed family does not end the training, but a failure of all of
 * them does. With FamilySet::kAll the stored models are scored afresh before the choice, and a
 * leaderboard is written too.
 */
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
#include "core/numtext.h"
#include "core/syserror.h"
#include "core/timefmt.h"
#include "core/training_clock.h"
#include "data/data_budget.h"
#include "data/dataset.h"
#include "data/numeric.h"
#include "db/tarndb.h"
#include "deploy/winner_deploy.h"
#include "deploy/sftplogin.h"
#include "families/registry/family_registry.h"
#include "modelfiles/names.h"
#include "train/extended_competition.h"
#include "train/leaderboard.h"
#include "train/record_store.h"
#include "train/search_allowance.h"
#include "train/test_row_predictor.h"
#include "train/time_budget.h"
#include "train/training_common.h"
#include "train/training_data.h"
#include "train/training_record.h"

namespace train {
namespace {

constexpr char kNoDataText[] = "ERROR No data.  Check if you have correct dependent variable specified.";

// A family that failed competes with this accuracy.
constexpr double kFailedFamily = -1;

// The test rows are predicted as their texts with six decimals read back.
constexpr int kTestRowDecimals = 6;

// Deploys the winning model as the request's mode asks; returns DeployedTo.
std::string Deploy(const TrainingRequest& request, const std::string& algokey, const std::string& model_name) {
  tarnftp::WinnerDeployment deployment = DeploymentOf(request, algokey, model_name);
  deployment.kept_to = "Local Machine Models Folder";
  deployment.local_to = "Local Machine Deploy Folder";
  // A two-class training takes a deploy folder that exists already.
  deployment.folder_not_made = [](const std::string& folder, int error) {
    if (error == EEXIST) return;
    console::WarnShort("Runall Logisticregression Cannot create directory:" + folder +
                       " Error=" + core::OsErrorText("mkdir " + folder, error));
  };
  deployment.remote_failed = [](bool to_deploy, const std::string&) {
    console::ErrorShort(to_deploy ? "Runall Logisticregression deploying to remote machine"
                                  : "Runall Logisticregression deploying to remote machine folder");
  };
  // The result is only a text for the record: trouble reported through the two callbacks does not
  // stop Runall from going on to store that record.
  return tarnftp::DeployWinner(deployment);
}

// A two-class training learns the labels 0 and 1 and nothing else: why the
// dependent column of data cannot be learnt so, or nullopt when it can.
std::optional<std::string> LabelProblem(const base::Dataset& data, const std::string& depvar) {
  // Pointers keep the two label columns from being copied into the list. The test labels are
  // checked like the training ones, and a NaN is refused too, since it compares unequal to both 0
  // and 1.
  for (const std::vector<double>* labels : {&data.YTrain, &data.YTest}) {
    for (const double label : *labels) {
      if (label != 0 && label != 1) {
        return "a two-class training needs the labels 0 and 1 in column " + depvar.substr(0, 64) +
               ", which holds " + core::FormatV(label);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

ClassifierWinner ChooseClassifier(double logistic_accuracy, double neural_accuracy) {
  // The lambda gives every family but kLogistic the neural accuracy, so it suits only a tie order
  // of two families. Families are told apart by address, so the registry's own objects must be
  // passed, not copies.
  const families::FamilyEntry* winner =
      Winner(families::kClassificationTieOrder, [&](const families::FamilyEntry* family) {
        return family == &families::kLogistic ? logistic_accuracy : neural_accuracy;
      });
  return winner == &families::kLogistic ? ClassifierWinner::Logistic : ClassifierWinner::Neural;
}

std::optional<std::string> BelowThreshold(double accuracy, double threshold) {
  // An accuracy equal to the threshold passes. The text rounds to two decimals, so 0.496 against
  // 0.5 is refused although both print as 0.50.
  if (!(accuracy < threshold)) return std::nullopt;
  return "Prediction Accuracy below threshold skipping model: " +
         fmt::sprintf("Prediction Accuracy of Model=%.2f, Threshold Accuracy=%.2f", accuracy, threshold);
}


TrainingOutcome Runall(const TrainingRequest& request) {
  console::PrintRaw(fmt::sprintf(
      "Running Logistic Regression...%d Models Being Searched for Best Parameters\n\n", request.modelruns));
  // A minimum of 70 percent becomes 0.7, the scale of the accuracies it is compared with.
  const double threshold = MinAccuracyPercent(request.minaccuracy) / 100;
  console::InfoShort("Runall Logisticregression");
  const core::TrainingClock clock;  // the families count their progress lines from here
  // Set before the data is loaded, so the loading time uses up part of maxseconds.
  const familyio::Deadline deadline = DeadlineFromNow(request.maxseconds);
  const std::string algokey = modelfiles::AlgorithmKey(request.filename);
  const std::string& folder = request.modelsfolder;

  TrainingData loaded = LoadTrainingData(request);
  // A reference into loaded, not a copy: the scaling below changes loaded.data itself, and loaded
  // must live as long as data is used.
  base::Dataset& data = loaded.data;
  // A file beyond the data budget is refused with the budget's own reason.
  if (data.error.code() == core::StatusCode::kResourceExhausted) {
    console::ErrorShort("Runall Logisticregression Training data - " + data.cause);
    return FailedTraining(data.error.message(), kNoDataText);
  }
  // This test has to follow the budget refusal, or a refused file that left no rows would be
  // reported as having no data.
  if (data.XTrain.empty() || data.YTrain.empty()) {
    console::PrintLine(kNoDataText);
    console::ErrorShort("Runall Logisticregression No X and Y data");
    if (!data.cause.empty()) console::ErrorShort("Runall Logisticregression Training data - " + data.cause);
    if (loaded.readable_raw) console::InfoShort(std::string("Runall Logisticregression ") + kReadsRawFilesText);
    return FailedTraining("No data - check if dependent variable exists.", kNoDataText);
  }
  if (loaded.left_out > 0) console::InfoShort("Runall Logisticregression " + LeftOutText(loaded, request.depvar));

  // Tested before the copies and the scaling below, so a bad label costs neither their memory nor
  // any training time.
  if (auto problem = LabelProblem(data, request.depvar)) {
    console::ErrorShort("Runall Logisticregression " + *problem);
    return FailedTraining(*problem, "");
  }

  // Both families learn rows scaled as every prediction of theirs scales its
  // row; the predictions file shows the file's own values.
  const base::RowMatrix file_test_rows = data.XTest;
  // The trees and the logistic learner of the extended competition learn the file's own rows.
  const base::Dataset file_rows = request.families == FamilySet::kAll ? data : base::Dataset{};
  // Scales data in place, so file_test_rows and file_rows have to be copied before this call,
  // while the sample taken after it holds scaled rows.
  families::ScaleForClassifiers(data);
  const familyio::FitArgs args = FitArgsOf(request, folder, deadline);
  std::map<const families::FamilyEntry*, double> accuracies;
  std::map<const families::FamilyEntry*, std::string> model_names;
  std::vector<Standing> standings;
  bool all_failed = true;
  // The extended competition's costly searches learn a sample of the rows.
  const bool extended = request.families == FamilySet::kAll;
  const base::Dataset sample = extended ? SampleRows(data, kSearchRows) : base::Dataset{};
  for (const families::FamilyEntry* family : ClassificationRunOrder(request.families)) {
    // Room for a dataset of this family's own. It is declared ahead of rows, which may refer to
    // it, and is gone before the next family trains.
    std::optional<base::Dataset> own;
    // Outside the extended competition a family gets the scaled data directly. Within it
    // ExtendedRows is given the sample and the full rows, which are the unscaled file_rows where
    // LearnsFileRows is true and the scaled data otherwise.
    const base::Dataset& rows = !extended             ? data
                                : LearnsFileRows(family) ? ExtendedRows(family, file_rows, sample, own)
                                                         : ExtendedRows(family, data, sample, own);
    const familyio::FitArgs family_args = extended ? ExtendedArgs(family, args, rows) : args;
    const core::Result<familyio::FamilyOutcome> result =
        TrainWithPreparation(*family, rows, family_args, loaded.preparation, standings);
    // A failure is printed and the loop goes on, so the remaining families still compete.
    if (!result.ok()) console::ErrorShort(family->skipped + result.message());
    if (result.ok() && request.maxseconds) {
      console::InfoShort("Runall Logisticregression " +
                         TriedText(family->display_name, result->runs, family_args.modelruns, *request.maxseconds));
    }
    // A failed family is entered with -1, below any accuracy from 0 to 1, so a family that trained
    // to 0.81 stays ahead of it.
    accuracies[family] = result.ok() ? result->accuracy : kFailedFamily;
    model_names[family] = result.ok() ? result->model_name : "";
    all_failed = all_failed && !result.ok();
  }
  if (all_failed) {
    console::ErrorShort("Runall Logisticregression skipping all");
    return FailedTraining("Fatal Error in Logistics Runall", "");
  }
  // The extended competition judges every family's stored model afresh.
  if (request.families == FamilySet::kAll) {
    ScoreTwoClass(standings, file_test_rows, data.YTest, {.models_folder = folder, .passphrase = request.passphrase});
    // This replaces the accuracies returned by training, so both the winner and the threshold test
    // below rest on the fresh scores; kFailedFamily is handed in again as the score of a failure.
    for (auto& [family, accuracy] : accuracies) accuracy = CompetingScore(standings, family, kFailedFamily);
  }

  // A failed family competes with the accuracy it returned.
  const families::FamilyEntry* winner = Winner(
      ClassificationTieOrder(request.families), [&](const families::FamilyEntry* family) { return accuracies[family]; });
  // Every family in the tie order must also be in the run order: operator[] adds a missing one
  // with 0, which would beat a failed family's -1.
  const double won_accuracy = accuracies[winner];
  if (auto rejection = BelowThreshold(won_accuracy, threshold)) {
    console::WarnShort("Runall Logisticregression " + *rejection);
    return FailedTraining(*rejection, "");
  }
  // A failed family can only come out ahead under a negative threshold; it
  // left no model to predict with.
  const std::string& model_name = model_names[winner];
  if (model_name.empty()) return FailedTraining("No Model Found. Try adjusting the modeltuner.", "");

  const std::string results_file = modelfiles::PathIn(folder, algokey + modelfiles::kPredictionsSuffix);
  // The network prints itself for the first row only.
  const std::vector<double> predictions = PredictTestRows(
      families::FamilyByName(families::kTestRowOrder, model_name),
      {.model_name = model_name, .models_folder = folder, .passphrase = request.passphrase}, file_test_rows,
      [](const std::vector<double>& row) { return familyio::RoundedThroughText(row, kTestRowDecimals); });
  (void)base::SaveDataToCSVCol(
      results_file, file_test_rows, data.YTest, false, predictions, data.labels,
      data.thedates, data.XTrain.size());
  const std::string& fieldnames = loaded.fieldnames;
  // Deployment comes before the record is built because the record names where the model went.
  const std::string deployed_to = Deploy(request, algokey, model_name);
  DeployPreparation(request, model_name);

  const core::json::Json record = TrainingRecord(request, {.algokey = algokey,
                                                             .model_name = model_name,
                                                             .accuracy = won_accuracy,
                                                             .fieldnames = fieldnames,
                                                             .results_file = results_file,
                                                             .deployed_to = deployed_to,
                                                             .created = core::Rfc3339Nano(),
                                                             .threshold = threshold});
  // Made once, so the console, the stored record and outcome.text all carry the same text.
  const std::string record_json = core::json::MarshalIndent(record);
  console::Dump(record_json);
  const core::Status stored = StoreTrainingRecord(
      folder, algokey, record_json, request.register_key, [](const RecordFileWrites& files) {
        console::ErrorShort("Runall Logisticregression deploying - " + files.record.message());
        if (!files.pending.ok()) console::ErrorShort("Runall Logisticregression deploying - " + files.pending.message());
      });
  // Without a stored record the training counts as failed, and neither the leaderboard nor the
  // transfer below is reached.
  if (!stored.ok()) return FailedTraining(stored.message(), "");
  if (request.families == FamilySet::kAll) {
    // The creation time is read back from the record, so the leaderboard and the record carry the
    // same one.
    WriteLeaderboard(folder, algokey,
                     LeaderboardJson({algokey, record.at("Created").get<std::string>(), BoardKind::kTwoClass,
                                      data.YTest.size()},
                                     standings, winner));
  }

  // This has to stay behind StoreTrainingRecord: the transfer is asked to send the record, which
  // must have been written by then.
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
  base::ReturnFreedMemory();  // the dataset and every family's rows are gone
  if (!outcome.error.ok()) {
    console::Error("dotraininglogistic - " + outcome.error.message());
    // An error goes back with the other three fields empty, whatever Runall had put in them.
    return {outcome.error, "", "", ""};
  }
  return outcome;
}

}  // namespace train
