// The mean and spread of the training targets, kept beside the model so that
// predictions can be checked for plausibility.
#pragma once

#include <string>
#include <vector>

#include "core/log_sink.h"
#include "core/status.h"

namespace train {

// Writes the mean of Y ("%.3f", no line end) to <mainfilepath>/<pkey>_.ymean
// and returns the unrounded mean, or -999 when the file cannot be written.
double StoreYMean(const std::vector<double>& Y, const std::string& pkey, const core::LogSink& log, int topicid,
                  const std::string& mainfilepath);

// The same for the population standard deviation and <pkey>_.ystd.
double StoreYStd(const std::vector<double>& Y, const std::string& pkey, const core::LogSink& log, int topicid,
                 const std::string& mainfilepath);

// The statistics of a training's targets, stored together with its record
// (record_store.h).
struct TargetStats {
  double mean = 0;
  double std = 0;
};

// Both statistics, with the INFO lines StoreYMean and StoreYStd print; nothing
// is written yet.
TargetStats ComputeTargetStats(const std::vector<double>& Y);

// Writes both files as StoreYMean and StoreYStd do (both are tried, with their
// ERROR lines); an error naming every file that could not be written.
core::Status WriteTargetStats(const TargetStats& stats, const std::string& pkey, const core::LogSink& log,
                              int topicid, const std::string& mainfilepath);

}  // namespace train
