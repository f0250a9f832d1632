/*
 * Loads the rows for a training by trying a numeric read first and a prepared read second, and
 * keeps each stored model paired with the preparation it was trained on. An empty YTrain is the
 * sign that a read gave nothing to learn from, and LoadTrainingData moves on or gives up by it.
 * The optional preparation it returns is what TrainWithPreparation expects later, and
 * DeployPreparation repeats the pairing in the local deploy folder.
 */
#include "train/training_data.h"

#include <filesystem>

#include "core/console.h"
#include "deploy/deploycopy.h"
#include "deploy/winner_deploy.h"
#include "modelfiles/file_version.h"
#include "modelfiles/names.h"
#include "preparation/preparation_file.h"
#include "preparation/prepared_dataset.h"
#include "train/training_common.h"

namespace train {
namespace {

// Both reads are given the same share, so the split does not depend on which of them succeeds.
constexpr double kTrainingShare = 0.75;

}  // namespace

TrainingData LoadTrainingData(const TrainingRequest& request) {
  TrainingData loaded;
  loaded.data = base::LoadDataFromCSVCol(request.filename, request.depvar, kTrainingShare);
  // A file beyond the data budget is read no other way.
  if (loaded.data.error.code() == core::StatusCode::kResourceExhausted) return loaded;
  if (!loaded.data.YTrain.empty()) {
    loaded.fieldnames = JoinTexts(loaded.data.labels, ",");
    return loaded;
  }
  // The numeric read failed (its console lines are printed); a file it could
  // not even open is no file to read otherwise.
  std::error_code unreadable;  // a path the system refuses (too long, say) throws without it
  if (!std::filesystem::is_regular_file(request.filename, unreadable)) return loaded;
  if (request.families != FamilySet::kAll) {
    loaded.readable_raw = preparation::ReadsRawFile(request.filename, request.depvar);
    return loaded;
  }
  preparation::PreparedData prepared =
      preparation::LoadPreparedDataset(request.filename, request.depvar, kTrainingShare);
  // Refused by the data budget as a numeric file would be.
  if (prepared.data.error.code() == core::StatusCode::kResourceExhausted) {
    loaded.data = std::move(prepared.data);
    return loaded;
  }
  // loaded.data still holds the numeric read here, so its cause survives and the second read's
  // cause is appended to it.
  if (prepared.data.YTrain.empty()) {
    // The extended competition says why the raw read failed too.
    if (!prepared.data.cause.empty()) loaded.data.cause += "; read with empty cells and text columns: " + prepared.data.cause;
    return loaded;
  }
  loaded.data = std::move(prepared.data);
  loaded.preparation = std::move(prepared.preparation);
  loaded.fieldnames = std::move(prepared.fieldnames);
  loaded.left_out = prepared.left_out;
  return loaded;
}

std::string LeftOutText(const TrainingData& loaded, const std::string& depvar) {
  return "Training data - " + std::to_string(loaded.left_out) + " rows without a value of " +
         console::Excerpt(depvar) + " left out";
}

core::Result<familyio::FamilyOutcome> TrainWithPreparation(const families::FamilyEntry& family,
                                                           const base::Dataset& data,
                                                           const familyio::FitArgs& args,
                                                           const std::optional<preparation::Preparation>& preparation,
                                                           std::vector<Standing>& standings) {
  const std::string model_name = modelfiles::ModelName(args.filename, family.suffix);
  const std::string model_path = modelfiles::PathIn(args.models_folder, model_name);
  // The version must be taken before the training: comparing it with the one taken afterwards is
  // how a replaced model file is noticed.
  const std::optional<modelfiles::FileVersion> before = modelfiles::VersionOf(model_path);
  core::Result<familyio::FamilyOutcome> trained = TrainAndStand(family, data, args, standings);
  const std::optional<modelfiles::FileVersion> after = modelfiles::VersionOf(model_path);
  // No model file, or an unchanged version, leaves the preparation beside it alone. In a first
  // training before is empty and after is set, so the two differ and the preparation is written.
  if (!after || after == before) return trained;
  const std::string path = preparation::PreparationPath(args.models_folder, model_name, 0);
  // A model trained on plain numbers must not keep a preparation left by an earlier training under
  // the same name, hence the removal.
  const core::Status kept = preparation ? preparation::WritePreparation(path, *preparation, args.passphrase)
                                        : preparation::RemovePreparation(path);
  if (kept.ok()) return trained;
  const core::Status failed = core::Error("cannot keep the preparation of " + model_name + ": " + kept.message());
  // This relies on TrainAndStand having put this family's entry last in standings; that entry is
  // turned into a failed one, with no model name.
  standings.back().model_name.clear();
  standings.back().error = failed.message();
  return failed;
}

void DeployPreparation(const TrainingRequest& request, const std::string& model_name) {
  if (request.deploy != 1) return;
  const std::string stored = preparation::PreparationPath(request.modelsfolder, model_name, 0);
  const std::string deployed = preparation::PreparationPath(request.modelsfolder, model_name, 1);
  std::error_code error;
  const core::Status done = std::filesystem::exists(stored, error)
                                ? algoutils::Deploycopy(stored, deployed).status()
                                : preparation::RemovePreparation(deployed);
  // A failed copy or removal is printed and not returned, so the caller's training result stands.
  if (!done.ok()) console::Error("Deploying the preparation of " + model_name + " - " + done.message());
}

}  // namespace train
