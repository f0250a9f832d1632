// The rows a training learns from, and the preparation files that go with
// the models it leaves.
//
// Every training first reads the file as numbers (base::LoadDataFromCSVCol).
// A file that does not read so, because of empty cells, missing-value
// markers or text columns, is read through a preparation
// (preparation/prepared_dataset.h) in the extended competition
// (families=all); the standard competition refuses it as before and only
// adds a console line saying that families=all reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/dataset.h"
#include "families/registry/family_registry.h"
#include "preparation/preparation.h"
#include "train/extended_competition.h"
#include "train/regression.h"

namespace train {

struct TrainingData {
  base::Dataset data;  // data.YTrain is empty when nothing can be learnt (data.cause says why)
  // Set when the rows were prepared from raw cells; the families' models
  // then take prepared rows.
  std::optional<preparation::Preparation> preparation;
  std::string fieldnames;     // the record's Fieldnames: the label column's name, then the raw inputs'
  size_t left_out = 0;        // rows left out for a missing target value
  bool readable_raw = false;  // families=spec: families=all would have read the file
};

TrainingData LoadTrainingData(const TrainingRequest& request);

// The console line of a standard training refused a file the extended
// competition reads.
inline constexpr char kReadsRawFilesText[] =
    "Training data - families=all reads files with empty cells and text columns";

// The console line of a prepared training's left-out rows, e.g. "Training
// data - 3 rows without a value of y left out".
std::string LeftOutText(const TrainingData& loaded, const std::string& depvar);

// TrainAndStand, keeping the family's preparation file with its model file:
// when the training replaced the model file, the file beside it is
// rewritten with preparation (or removed when there is none), so a
// prediction reads the new model with the preparation it was trained on;
// when the stored model was kept, so is its preparation. A preparation that
// cannot be written fails the family.
core::Result<familyio::FamilyOutcome> TrainWithPreparation(const families::FamilyEntry& family,
                                                           const base::Dataset& data,
                                                           const familyio::FitArgs& args,
                                                           const std::optional<preparation::Preparation>& preparation,
                                                           std::vector<Standing>& standings);

// After a deployment to the local deploy folder (mode 1): the winner's
// preparation goes beside its copy, or an older one there is removed.
void DeployPreparation(const TrainingRequest& request, const std::string& model_name);

}  // namespace train
