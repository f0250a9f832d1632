/*
 * Builds the stored record of a training by assigning its members one after another, with the
 * presence of target statistics deciding between the regression and the two-class layout.
 */
#include "train/training_record.h"

#include "data/numeric.h"

namespace train {

core::json::Json TrainingRecord(const TrainingRequest& request, const TrainingRecordFields& fields) {
  // ymean alone decides the kind; setting just ystd still gives a two-class record without either
  // statistic.
  const bool regression = fields.ymean.has_value();
  core::json::Json record;
  record["Algokey"] = fields.algokey;
  record["Algo"] = fields.model_name;
  if (regression) record["DependentVariable"] = request.depvar;
  record["Forecastaccuracy"] = algoutils::ToFixed(fields.accuracy, 3);
  if (!regression) record["DependentVariable"] = request.depvar;
  record["Filename"] = request.filename;
  record["Fieldnames"] = fields.fieldnames;
  record["TestResultsFile"] = fields.results_file;
  record["Deployed"] = request.deploy;
  record["DeployedTo"] = fields.deployed_to;
  record["Created"] = fields.created;
  record["Fullpathtomodels"] = request.modelsfolder;
  if (regression) {
    record["YMean"] = *fields.ymean;
    // A regression record always gets a YStd, 0 when none was given.
    record["YStd"] = fields.ystd.value_or(0);
  }
  record["Identifier"] = request.identifier;
  record["AccuracyThreshold"] = fields.threshold;
  return record;
}

}  // namespace train
