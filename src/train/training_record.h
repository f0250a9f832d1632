// The training record, the one document both orchestrators store for a key:
// the same members for regression and two-class trainings, in the order each
// kind has always been written.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "train/regression.h"

namespace train {

// What the record says beyond the request's own values.
struct TrainingRecordFields {
  std::string algokey;
  std::string model_name;
  double accuracy = 0;  // the winner's, stored with three decimals (halves away from zero)
  std::string fieldnames;
  std::string results_file;
  std::string deployed_to;
  std::string created;   // RFC 3339 time of storing
  double threshold = 0;  // minimum accuracy as a fraction
  // The target statistics: a regression record's only.
  std::optional<double> ymean{};
  std::optional<double> ystd{};
};

// A regression record (one with target statistics) has fifteen members:
// Algokey, Algo, DependentVariable, Forecastaccuracy, Filename, Fieldnames,
// TestResultsFile, Deployed, DeployedTo, Created, Fullpathtomodels, YMean,
// YStd, Identifier, AccuracyThreshold. A two-class record has thirteen: the
// same without YMean and YStd, with Forecastaccuracy before DependentVariable.
core::json::Json TrainingRecord(const TrainingRequest& request, const TrainingRecordFields& fields);

}  // namespace train
