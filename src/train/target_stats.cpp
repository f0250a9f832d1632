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
core::Status WriteStatistic(const std::string& path, const std::string& text) {
  return core::WriteFileAtomic(path, text, 0666);
}

// value, or -999 when its file cannot be written (*written then tells why).
double StoreStatistic(double value, const char* info, const char* error_context, const char* suffix,
                      const std::string& pkey, const core::LogSink& log, int topicid, const std::string& folder,
                      core::Status* written = nullptr) {
  console::Info(info);
  std::string path = modelfiles::PathIn(folder, pkey + suffix);
  core::Status status = WriteStatistic(path, fmt::sprintf("%.3f", value));
  if (written != nullptr) *written = status;
  if (!status.ok()) {
    std::string line = console::FormatLine(console::Stamp::Long, "ERROR",
                                           std::string(error_context) + std::to_string(topicid));
    console::PrintLine(line);
    if (log) log(line);
    return -999;
  }
  return value;
}

double Mean(const std::vector<double>& Y) {
  return Y.empty() ? 0 : std::accumulate(Y.begin(), Y.end(), 0.0) / static_cast<double>(Y.size());
}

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

StoredTargetStats StoreTargetStats(const std::vector<double>& Y, const std::string& pkey, const core::LogSink& log,
                                   int topicid, const std::string& mainfilepath) {
  StoredTargetStats out;
  core::Status mean_written;
  core::Status std_written;
  out.mean = StoreStatistic(Mean(Y), kMeanInfo, kMeanError, modelfiles::kYMeanSuffix, pkey, log, topicid,
                            mainfilepath, &mean_written);
  out.std = StoreStatistic(algoutils::GetStd(Y), kStdInfo, kStdError, modelfiles::kYStdSuffix, pkey, log, topicid,
                           mainfilepath, &std_written);
  if (!mean_written.ok() || !std_written.ok()) {
    std::string why;
    for (const core::Status* written : {&mean_written, &std_written}) {
      if (written->ok()) continue;
      if (!why.empty()) why += "; ";
      why += written->message();
    }
    out.stored = core::Error("Cannot store the target statistics - " + why);
  }
  return out;
}

}  // namespace train
