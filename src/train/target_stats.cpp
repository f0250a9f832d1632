/*
 * Computes the mean and the standard deviation of the training targets and stores each in a small
 * text file named after the key. Both public functions only compute their value and choose texts
 * and suffix; StoreStatistic does the writing and the error report for both.
 */
#include "train/target_stats.h"

#include <numeric>

#include <fmt/printf.h>

#include "core/console.h"
#include "core/files.h"
#include "data/numeric.h"
#include "modelfiles/names.h"

namespace train {
namespace {

// Replaces path atomically (0666 less the umask): a training killed while it
// stores the statistics leaves the earlier value, never an empty or partial
// file that would stop predictions for the key.
bool WriteStatistic(const std::string& path, const std::string& text) {
  // Only success or failure is passed on; the reason for a failed write does not reach the error
  // line.
  return core::WriteFileAtomic(path, text, 0666).ok();
}

// The file holds three decimals but the caller gets the full value back: 2.34567 is stored as
// "2.346" and returned as 2.34567. A reader of the file therefore works with a slightly different
// number than the training record.
double StoreStatistic(double value, const char* info, const char* error_context, const char* suffix,
                      const std::string& pkey, const core::LogSink& log, int topicid, const std::string& folder) {
  console::Info(info);
  std::string path = modelfiles::PathIn(folder, pkey + suffix);
  if (!WriteStatistic(path, fmt::sprintf("%.3f", value))) {
    std::string line = console::FormatLine(console::Stamp::Long, "ERROR",
                                           std::string(error_context) + std::to_string(topicid));
    console::PrintLine(line);
    if (log) log(line);
    // Marks the statistic as not stored, so the caller does not go on with a value that
    // predictions cannot read back.
    return -999;
  }
  return value;
}

}  // namespace

double StoreYMean(const std::vector<double>& Y, const std::string& pkey, const core::LogSink& log, int topicid,
                  const std::string& mainfilepath) {
  // The test for an empty list avoids 0 / 0, which would store NaN. The start value 0.0 makes the
  // sum a double; an integer 0 would cut off the fraction at each step. For {1, 2, 4} the mean is
  // 7 / 3, stored as "2.333".
  double mean = Y.empty() ? 0 : std::accumulate(Y.begin(), Y.end(), 0.0) / static_cast<double>(Y.size());
  return StoreStatistic(mean, "StoreYMean Store mean value of dependent variable",
                        "StoreYMean Cannot create Y mean file for topicid=", modelfiles::kYMeanSuffix, pkey, log,
                        topicid, mainfilepath);
}

double StoreYStd(const std::vector<double>& Y, const std::string& pkey, const core::LogSink& log, int topicid,
                 const std::string& mainfilepath) {
  return StoreStatistic(algoutils::GetStd(Y), "StoreYStd Store standard deviation value of dependent variable",
                        "StoreYStd Cannot create Y std file for topicid=", modelfiles::kYStdSuffix, pkey, log,
                        topicid, mainfilepath);
}

}  // namespace train
