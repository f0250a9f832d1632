/*
 * Computes the mean and standard deviation of the training targets and writes each to its own
 * small text file named after the key. There are two routes: StoreYMean and StoreYStd compute and
 * write in one call, while ComputeTargetStats only computes, so that WriteTargetStats can write
 * both values later. Both routes share the message texts and end in WriteStatistic, which reports
 * a failed write on the console and in the log.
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

// Replaces path atomically (0666 less the umask) with value ("%.3f"): a
// training killed while it stores the statistics leaves the earlier value,
// never an empty or partial file that would stop predictions for the key. On
// failure prints (and logs) the ERROR line of error_context.
core::Status WriteStatistic(const std::string& path, double value, const char* error_context,
                            const core::LogSink& log, int topicid) {
  // Only the file is rounded: targets 1, 2 and 4 store 2.333, while callers go on with the full
  // 2.3333...
  core::Status written = core::WriteFileAtomic(path, fmt::sprintf("%.3f", value), 0666);
  if (!written.ok()) {
    std::string line = console::FormatLine(console::Stamp::Long, "ERROR",
                                           std::string(error_context) + std::to_string(topicid));
    console::PrintLine(line);
    // The sink may be empty, in which case the line goes to the console alone.
    if (log) log(line);
  }
  return written;
}

// value, or -999 when its file cannot be written.
double StoreStatistic(double value, const char* info, const char* error_context, const char* suffix,
                      const std::string& pkey, const core::LogSink& log, int topicid, const std::string& folder) {
  // The INFO line is printed before the write is tried, so it appears even when an ERROR line
  // follows.
  console::Info(info);
  const std::string path = modelfiles::PathIn(folder, pkey + suffix);
  return WriteStatistic(path, value, error_context, log, topicid).ok() ? value : -999;
}

// No targets give 0 instead of a division by zero. The 0.0 start value makes the sum run in
// double; a plain 0 would cut it to an integer at each step.
double Mean(const std::vector<double>& Y) {
  return Y.empty() ? 0 : std::accumulate(Y.begin(), Y.end(), 0.0) / static_cast<double>(Y.size());
}

// The error texts end in "topicid=" because WriteStatistic appends the number directly, as in
// "topicid=-999".
constexpr const char* kMeanInfo = "StoreYMean Store mean value of dependent variable";
constexpr const char* kMeanError = "StoreYMean Cannot create Y mean file for topicid=";
constexpr const char* kStdInfo = "StoreYStd Store standard deviation value of dependent variable";
constexpr const char* kStdError = "StoreYStd Cannot create Y std file for topicid=";

}  // namespace

double StoreYMean(const std::vector<double>& Y, const std::string& pkey, const core::LogSink& log, int topicid,
                  const std::string& mainfilepath) {
  return StoreStatistic(Mean(Y), kMeanInfo, kMeanError, modelfiles::kYMeanSuffix, pkey, log, topicid, mainfilepath);
}

double StoreYStd(const std::vector<double>& Y, const std::string& pkey, const core::LogSink& log, int topicid,
                 const std::string& mainfilepath) {
  return StoreStatistic(algoutils::GetStd(Y), kStdInfo, kStdError, modelfiles::kYStdSuffix, pkey, log, topicid,
                        mainfilepath);
}

// Prints both INFO lines here, so WriteTargetStats prints none and each appears once per training.
TargetStats ComputeTargetStats(const std::vector<double>& Y) {
  console::Info(kMeanInfo);
  console::Info(kStdInfo);
  return {Mean(Y), algoutils::GetStd(Y)};
}

core::Status WriteTargetStats(const TargetStats& stats, const std::string& pkey, const core::LogSink& log,
                              int topicid, const std::string& mainfilepath) {
  std::string why;
  const struct {
    double value;
    const char* error_context;
    const char* suffix;
  } files[] = {{stats.mean, kMeanError, modelfiles::kYMeanSuffix}, {stats.std, kStdError, modelfiles::kYStdSuffix}};
  // A failed mean does not stop the loop, so the deviation is still written and one error can
  // report both, their messages joined by "; ".
  for (const auto& file : files) {
    const core::Status written = WriteStatistic(modelfiles::PathIn(mainfilepath, pkey + file.suffix), file.value,
                                                file.error_context, log, topicid);
    if (written.ok()) continue;
    if (!why.empty()) why += "; ";
    why += written.message();
  }
  if (why.empty()) return core::Status::Ok();
  return core::Error("Cannot store the target statistics - " + why);
}

}  // namespace train
