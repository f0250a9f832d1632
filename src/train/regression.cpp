/*
 * Runs a whole regression training: loads the data, trains the families of the chosen set in turn,
 * picks the most accurate, and stores its test predictions, deployment and record. Runallxp does
 * this in one pass, and each stage uses what the one before left: outcomes feed the choice of
 * winner, the winner's model name feeds prediction and deployment, and the deployment's result
 * goes into the record. A failed family does not stop the run; only when all fail, or the best
 * misses the threshold, does it end without a model. doallxptraining wraps it with a check of
 * modelruns and the console's error line.
 */
#include "train/regression.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <span>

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
#include "data/data_budget.h"
#include "data/dataset.h"
#include "data/numeric.h"
#include "db/tarndb.h"
#include "deploy/winner_deploy.h"
#include "deploy/sftplogin.h"
#include "families/familyio/familyio.h"
#include "families/registry/family_registry.h"
#include "modelfiles/names.h"
#include "train/extended_competition.h"
#include "train/leaderboard.h"
#include "train/record_store.h"
#include "train/search_allowance.h"
#include "train/target_stats.h"
#include "train/test_row_predictor.h"
#include "train/time_budget.h"
#include "train/training_common.h"
#include "train/training_data.h"
#include "train/training_record.h"

namespace train {
namespace {

// Stands for a family without a usable accuracy. It is assigned and never calculated, so the tests
// with == below are exact, and it lies far below real accuracies, so such a family loses to one
// that has a score.
constexpr double kFailedFamily = -9999999999.0;

// The test rows are predicted as their text forms read back: six decimals
// for a single input, five for several.
int TestRowDecimals(std::span<const double> row) { return row.size() == 1 ? 6 : 5; }

// The console's text of one test row of several inputs: five decimals joined by ",".
std::string RowInputText(std::span<const double> row) {
  // A row of 1.5 and 2 gives "1.50000,2.00000".
  std::string text;
  for (size_t c = 0; c < row.size(); ++c) {
    if (c) text += ',';
    text += fmt::sprintf("%.5f", row[c]);
  }
  return text;
}

// Whether a family of order from position next on learns the inputs by
// column (the formula families); the columns are let go once none does.
bool ColumnsStillNeeded(families::Order order, size_t next) {
  // In the extended run order boosting stands at position 3, so the answer is true up to position
  // 3 and false from 4 on. Changing the order can therefore make the columns stay in memory
  // longer.
  for (size_t i = next; i < order.size(); ++i) {
    if (order[i] == &families::kSymreg || order[i] == &families::kBoosting) return true;
  }
  return false;
}

void PrintAndLog(const TrainingRequest& request, const std::string& line) {
  console::PrintLine(line);
  // The stream log is optional; an empty function must not be called.
  if (request.streamlog) request.streamlog(line);
}

// Deploys the winning model as the request's mode asks; returns DeployedTo.
std::string Deploy(const TrainingRequest& request, const std::string& algokey, const std::string& model_name) {
  // Starts from the values shared through DeploymentOf and adds the two local folders and the
  // texts of this training's messages.
  tarnftp::WinnerDeployment deployment = DeploymentOf(request, algokey, model_name);
  deployment.kept_to = request.modelsfolder;
  deployment.local_to = modelfiles::DeployFolder(request.modelsfolder);
  // A regression training reports every failure to make the folder, one that
  // exists already included.
  deployment.folder_not_made = [](const std::string& folder, int error) {
    console::Warn("Deploycopy Algoutils Cannot create directory:" + folder +
                  " Error=" + core::OsErrorText("mkdir " + folder, error));
  };
  deployment.remote_failed = [](bool to_deploy, const std::string& message) {
    // to_deploy tells which of the two remote folders the failed transfer was meant for.
    console::Error(std::string(to_deploy ? "Runallxp Remote machine deploy - "
                                         : "Runallxp Remote machine model folder - ") +
                   message);
  };
  return tarnftp::DeployWinner(deployment);
}

}  // namespace

TrainingOutcome Runallxp(const TrainingRequest& request) {
  const std::string algokey = modelfiles::AlgorithmKey(request.filename);
  const std::string& folder = request.modelsfolder;
  console::Info("Runallxp");
  const core::TrainingClock clock;  // the families count their progress lines from here
  // The deadline is fixed before the data is loaded, so loading uses up part of the time, and the
  // families share what is left instead of getting a budget each.
  const familyio::Deadline deadline = DeadlineFromNow(request.maxseconds);
  console::PrintRaw(fmt::sprintf(
      "TARN Performing Multi-Variate Deep Learning of Data...Total of %d Models Being Searched for Best Parameters\n\n",
      request.modelruns));

  TrainingData loaded = LoadTrainingData(request);
  // data refers into loaded, so emptying its columns further down changes loaded too; loaded must
  // live until the end of the run.
  base::Dataset& data = loaded.data;
  // A file beyond the data budget is refused with the budget's own reason.
  if (data.error.code() == core::StatusCode::kResourceExhausted) {
    console::Error("Runallxp Training data - " + data.cause);
    return FailedTraining(data.error.message(),
                          "ERROR No data.  Check if you have correct dependent variable specified.");
  }
  // An empty target column is the sign that nothing usable was loaded; the cause is printed when
  // the loader gave one.
  if (data.YTrain.empty()) {
    console::Error("Runallxp No Ydata found");
    if (!data.cause.empty()) console::Error("Runallxp Training data - " + data.cause);
    if (loaded.readable_raw) console::Info(std::string("Runallxp ") + kReadsRawFilesText);
    return FailedTraining("No data - check if dependent variable exists.",
                "ERROR No data.  Check if you have correct dependent variable specified.");
  }

  if (loaded.left_out > 0) console::Info("Runallxp " + LeftOutText(loaded, request.depvar));

  // Every family runs whatever the others did; a failed one scores the
  // failure marker.
  struct Outcome {
    double accuracy = kFailedFamily;
    std::string model_name;
  };
  // Keyed by registry entry, so the map's own order is that of addresses and means nothing;
  // ranking goes through the tie order instead.
  std::map<const families::FamilyEntry*, Outcome> outcomes;
  const familyio::FitArgs args = FitArgsOf(request, folder, deadline);
  std::vector<Standing> standings;
  // The extended competition's costly searches learn a sample of the rows.
  const bool extended = request.families == FamilySet::kAll;
  // The sample is taken once, before the loop, while data still has its columns. A standard run
  // leaves it empty and pays nothing for it.
  const base::Dataset sample = extended ? SampleRows(data, kSearchRows) : base::Dataset{};
  const families::Order run_order = RegressionRunOrder(request.families);
  for (size_t at = 0; at < run_order.size(); ++at) {
    const families::FamilyEntry* family = run_order[at];
    if (!ColumnsStillNeeded(run_order, at)) {
      // Swapping with an empty temporary hands the storage to that temporary, which frees it at
      // the end of the statement.
      base::Columns().swap(data.xcols);
      base::Columns().swap(data.xtestcols);
    }
    // The lookup creates the entry with the failure marker before training starts, so a family
    // that fails and skips the rest of the loop still counts as failed.
    Outcome& outcome = outcomes[family];
    // rows may refer to own, so own is declared first and stays alive until the family's training
    // is over; its memory goes at the end of each pass.
    std::optional<base::Dataset> own;
    const base::Dataset& rows = extended ? ExtendedRows(family, data, sample, own) : data;
    const familyio::FitArgs family_args = extended ? ExtendedArgs(family, args, rows) : args;
    const core::Result<familyio::FamilyOutcome> result =
        TrainWithPreparation(*family, rows, family_args, loaded.preparation, standings);
    if (!result.ok()) {
      PrintAndLog(request, console::FormatLine(console::Stamp::Long, "ERROR",
                                               family->skipped + result.message() +
                                                   " for topicid=" + std::to_string(request.topicid)));
      continue;
    }
    // This is the family's own accuracy; in the extended competition it is replaced after the
    // loop.
    outcome = {result->accuracy, result->model_name};
    if (request.maxseconds) {
      // The number of runs asked for comes from family_args, the arguments this family was really
      // trained with.
      console::Info("Runallxp " +
                    TriedText(family->display_name, result->runs, family_args.modelruns, *request.maxseconds));
    }
  }
  // The extended competition judges every family's stored model afresh.
  if (request.families == FamilySet::kAll) {
    // All families are scored on the full test rows, including those that learned from a sample.
    ScoreRegression(standings, data.XTest, data.YTest, {.models_folder = folder, .passphrase = request.passphrase});
    // A family that trained well but whose stored model could not be scored falls back to the
    // marker here, whatever accuracy it reported itself.
    for (auto& [family, outcome] : outcomes) outcome.accuracy = CompetingScore(standings, family, kFailedFamily);
  }

  bool all_failed = true;
  // A single family with another accuracy is enough to go on.
  for (const auto& [family, outcome] : outcomes) all_failed = all_failed && outcome.accuracy == kFailedFamily;
  if (all_failed) {
    PrintAndLog(request,
                console::FormatLine(console::Stamp::Long, "WARN",
                                    "Runallxp No Model Found - you may want to reduce the Model Search Tuner and try again"));
    return FailedTraining("No Model Found.", "ERROR No Model");
  }

  // The tie order, not the run order, settles equal accuracies, so families can be trained in
  // whatever sequence suits memory without changing who wins.
  const families::FamilyEntry* winner = Winner(
      RegressionTieOrder(request.families), [&](const families::FamilyEntry* family) { return outcomes[family].accuracy; });
  const double best = outcomes[winner].accuracy;
  const std::string model_name = outcomes[winner].model_name;

  // The minimum is a percentage and accuracies are fractions: 75 becomes 0.75.
  const double threshold = MinAccuracyPercent(request.minaccuracy) / 100;
  // The test is strict, so a model at exactly the threshold passes. The sentence rounds to two
  // decimals: 0.749 against 0.75 is refused, and both are printed as 0.75.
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
  // An accuracy may come without a model name; there is then nothing to predict with, deploy or
  // record.
  if (model_name.empty()) return FailedTraining("No Model Found. Try adjusting the modeltuner.", "ERROR No Model");

  // Taken from the training targets alone; the test rows have no part in the mean and standard
  // deviation stored for later predictions.
  const TargetStats stats = ComputeTargetStats(data.YTrain);
  const double ymean = stats.mean;
  const double ystd = stats.std;

  familyio::DumpRows("XTest-------------------------------------- ", data.XTest);
  // Judged by the first test row; the empty check comes first because there may be no row to look
  // at.
  const bool several_inputs = !data.XTest.empty() && data.XTest[0].size() >= 2;
  // The family is found again from the model name. Each row is rounded before it is predicted:
  // 1.23456789 becomes 1.234568 as a single input and 1.23457 as one of several.
  const std::vector<double> predictions = PredictTestRows(
      families::FamilyByName(families::kTestRowOrder, model_name),
      {.model_name = model_name, .models_folder = folder, .passphrase = request.passphrase}, data.XTest,
      [](const std::vector<double>& row) { return familyio::RoundedThroughText(row, TestRowDecimals(row)); },
      [&](const std::vector<double>& row) {
        if (several_inputs) console::Dump("-------------------XTEST Result:  " + RowInputText(row));
      });

  // The file is named by the key, not by the model, so the next training of the same key uses the
  // same path. A failed write does not end the training.
  const std::string results_file = modelfiles::PathIn(folder, algokey + modelfiles::kPredictionsSuffix);
  (void)base::SaveDataToCSVCol(results_file, data.XTest, data.YTest, false, predictions, data.labels, data.thedates,
                               data.XTrain.size());
  const std::string& fieldnames = loaded.fieldnames;
  // Deployment comes before the record is built, because the record states where the model went.
  const std::string deployed_to = Deploy(request, algokey, model_name);
  DeployPreparation(request, model_name);

  const core::json::Json record = TrainingRecord(request, {.algokey = algokey,
                                                           .model_name = model_name,
                                                           .accuracy = best,
                                                           .fieldnames = fieldnames,
                                                           .results_file = results_file,
                                                           .deployed_to = deployed_to,
                                                           .created = core::Rfc3339Nano(),
                                                           .threshold = threshold,
                                                           .ymean = ymean,
                                                           .ystd = ystd});
  const std::string record_json = core::json::MarshalIndent(record);
  console::Dump(record_json);
  // The target statistics are handed over as a callback so that they are written under the key's
  // lock together with the record file. The database is used only when register_key is set.
  const core::Status stored = StoreTrainingRecord(
      folder, algokey, record_json, request.register_key,
      [](const RecordFileWrites& files) {
        // Prints only when the pending file failed too; with the pending file in place the record
        // is kept and the training goes on.
        if (!files.pending.ok()) console::Error("Runallxp Remote machine deploy folder - " + files.pending.message());
      },
      [&] { return WriteTargetStats(stats, algokey, request.streamlog, request.topicid, folder); });
  // Returning here keeps a leaderboard from being written for a record that was not stored.
  if (!stored.ok()) return FailedTraining(stored.message(), "ERROR No Model");
  if (request.families == FamilySet::kAll) {
    WriteLeaderboard(folder, algokey,
                     LeaderboardJson({algokey, record.at("Created").get<std::string>(), BoardKind::kRegression,
                                      data.XTest.size()},
                                     standings, winner));
  }

  if (request.streamlog) {
    // Sent only after the record is stored, so a listener is not told of a best algorithm whose
    // training then fails.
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
  // Only the two remote modes reach this, and only with a stored record. The result is dropped: a
  // failed transfer does not turn the training into a failure.
  if (request.deploy == tarnftp::kRemoteDeployFolder || request.deploy == tarnftp::kRemoteModelsFolder) {
    (void)tarnftp::Sftplogin(algokey, model_name, request.deploy, request.tarnremotepath, request.credsfile,
                             tarnftp::kSendRecord);
  }

  // The error field keeps its default, which doallxptraining reads as success.
  TrainingOutcome outcome;
  outcome.text = record_json;
  outcome.algokey = algokey;
  outcome.model_name = model_name;
  return outcome;
}

// On failure the caller gets the error alone; the texts that Runallxp put into its outcome are
// left out.
TrainingOutcome doallxptraining(const TrainingRequest& request) {
  // Refused before anything is read, written or allocated for the runs.
  if (auto problem = ModelrunsProblem(request.modelruns)) {
    console::Error("doallxptraining - " + *problem);
    return {core::Error(*problem), "", "", ""};
  }
  TrainingOutcome outcome = Runallxp(request);
  base::ReturnFreedMemory();  // the dataset and every family's rows are gone
  if (!outcome.error.ok()) {
    console::Error("doallxptraining - " + outcome.error.message());
    return {outcome.error, "", "", ""};
  }
  return outcome;
}

}  // namespace train
