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

// Both statistics, stored as StoreYMean and StoreYStd do (both are tried, with
// their console lines); stored is an error naming every file that could not
// be written.
struct StoredTargetStats {
  double mean = 0;
  double std = 0;
  core::Status stored;
};
StoredTargetStats StoreTargetStats(const std::vector<double>& Y, const std::string& pkey, const core::LogSink& log,
                                   int topicid, const std::string& mainfilepath);

}  // namespace train
