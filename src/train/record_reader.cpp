/*
 * Reads what a prediction needs to know about a trained model from the files of its key, and keeps
 * predictions within a plausible range. Readinfoalgovanta fills one result and returns at the
 * first failure with its error set, so the other fields count only when there is no error.
 * Checkprediction works on plain numbers and touches no files.
 */
#include "train/record_reader.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/console.h"
#include "core/files.h"
#include "modelfiles/names.h"
#include "modelfiles/record_file.h"

namespace train {
namespace {

constexpr double kMissingStatistic = -999;

core::Result<std::string> ReadStatistic(const std::string& folder, const std::string& key, const char* suffix,
                                        const char* what) {
  auto text = core::ReadFile(modelfiles::PathIn(folder, key + suffix));
  if (!text.ok()) {
    console::ErrorShort(std::string("readinfoalgovanta - Cannot open ") + what + " file:" + text.message());
    return text.status();
  }
  return text;
}

}  // namespace

AlgoRecordInfo Readinfoalgovanta(const std::string& algokey, int /*usedeploy*/, int64_t /*topicid*/,
                                 const std::string& models_folder, const std::string& islogistic) {
  AlgoRecordInfo info;
  console::InfoShort("readinfoalgovanta Root path=" + models_folder);
  // The key becomes part of file names, so it is checked before the first file access.
  if (!modelfiles::IsSafeName(algokey)) {
    info.error = core::Error("unknown algorithm key: " + algokey);
    console::ErrorShort("readinfoalgovanta - " + info.error.message());
    return info;
  }
  // Must precede the read of the record below, or a record still waiting in the pending file would
  // be missed.
  modelfiles::PromoteRecordFile(models_folder, algokey);
  // Only the exact text "0" asks for the statistics; any other value, even an empty one, skips
  // them.
  if (islogistic == "0") {
    auto mean = ReadStatistic(models_folder, algokey, modelfiles::kYMeanSuffix, "y mean");
    if (!mean.ok()) {
      info.error = mean.status();
      return info;
    }
    auto std = ReadStatistic(models_folder, algokey, modelfiles::kYStdSuffix, "y std");
    if (!std.ok()) {
      info.error = std.status();
      return info;
    }
    // Set only once both files were read, so a failure never leaves one without the other.
    info.ymean = *mean;
    info.ystd = *std;
  }
  auto record = core::ReadFile(modelfiles::PathIn(models_folder, algokey + modelfiles::kInfoSuffix));
  if (!record.ok()) {
    console::ErrorShort("readinfoalgovanta - " + record.message());
    info.error = record.status();
    return info;
  }
  nlohmann::json doc = nlohmann::json::parse(*record, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object() || !doc.contains("Algo") || !doc["Algo"].is_string()) {
    std::string why = doc.is_discarded() ? "the record file is not JSON" : "no text member Algo";
    console::ErrorShort("readinfoalgovanta Algo not found- " + why);
    info.error = core::Error("Algo not found: " + why);
    return info;
  }
  info.model_name = doc["Algo"].get<std::string>();
  // Unlike Algo, this member and Filename may be missing or of another type without causing an
  // error.
  if (doc.contains("DependentVariable") && doc["DependentVariable"].is_string())
    info.depvar = doc["DependentVariable"].get<std::string>();
  if (doc.contains("Filename") && doc["Filename"].is_string()) info.filename = doc["Filename"].get<std::string>();
  return info;
}

// With m 10 and s 2 the band runs from 7.6 to 12.4. A prediction of 12 lies inside and is kept, 13
// is within a tenth of the upper bound and is kept too, but 15 is replaced by 10.
double Checkprediction(double mp, double m, double s) {
  if (m == kMissingStatistic) return m;
  // A zero mean is exempt, since any prediction would reach three times zero.
  if (m != 0 && std::fabs(mp) >= 3 * std::fabs(m)) return m;
  double d = s;
  double low = m - d - 0.2 * d;
  double high = m + d + 0.2 * d;
  bool near = false;
  // A bound of zero is skipped because the relative distance divides by it.
  if (low != 0 && std::fabs(mp - low) / std::fabs(low) <= 0.1) near = true;
  if (high != 0 && std::fabs(mp - high) / std::fabs(high) <= 0.1) near = true;
  if (low <= mp && mp <= high) return mp;
  return near ? mp : m;
}

}  // namespace train
