#include "predict/record_reader.h"

#include <cmath>
#include <limits>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "core/console.h"
#include "core/files.h"
#include "core/numtext.h"
#include "data/numeric.h"
#include "modelfiles/file_cache.h"
#include "modelfiles/key_lock.h"
#include "modelfiles/names.h"
#include "modelfiles/record_file.h"

namespace predict {
namespace {

constexpr double kMissingStatistic = -999;

// A prediction whose magnitude reaches three times the mean's.
bool ThreeTimesTheMean(double mp, double m) { return m != 0 && std::fabs(mp) >= 3 * std::fabs(m); }

core::Result<std::string> ReadStatistic(const std::string& folder, const std::string& key, const char* suffix,
                                        const char* what, uint64_t* kept_at) {
  auto text = modelfiles::ReadFileCached(modelfiles::PathIn(folder, key, suffix), kept_at);
  if (!text.ok()) {
    console::ErrorShort(std::string("readinfoalgovanta - Cannot open ") + what + " file:" + text.message());
    return text.status();
  }
  return **text;
}

// What prediction takes from a record file, parsed once per version of the
// file and kept with it.
struct RecordFields {
  std::string problem;  // why the record names no model; empty when it does
  std::string model_name;
  std::string depvar;
  std::string filename;
  std::string fieldnames;
};

// A text member of doc, empty when missing or not a text.
std::string TextMember(const nlohmann::json& doc, const char* name) {
  auto member = doc.find(name);
  return member != doc.end() && member->is_string() ? member->get<std::string>() : "";
}

RecordFields ParseRecord(const std::string& text) {
  RecordFields fields;
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object() || !doc.contains("Algo") || !doc["Algo"].is_string()) {
    fields.problem = doc.is_discarded() ? "the record file is not JSON" : "no text member Algo";
    return fields;
  }
  fields.model_name = doc["Algo"].get<std::string>();
  // A damaged record must not lead the model reader out of the models folder.
  if (!modelfiles::IsSafeName(fields.model_name)) {
    fields.problem = "Algo " + console::Excerpt(fields.model_name) + " is not a plain model name";
    fields.model_name.clear();
    return fields;
  }
  fields.depvar = TextMember(doc, "DependentVariable");
  fields.filename = TextMember(doc, "Filename");
  fields.fieldnames = TextMember(doc, "Fieldnames");
  return fields;
}

// The last answer of a thread's Readinfoalgovanta, with the stamp of the
// shared file cache at which every file it rests on was kept unchanged and
// the key had no pending record. While the stamp of the folder stays the
// same, nothing in it changed, so the same question gets the same answer
// without looking at the files again (file_cache.h, folder_watch.h).
struct LastRecord {
  uint64_t stamp = 0;  // 0: nothing kept
  std::string folder;
  std::string key;
  bool statistics = false;
  AlgoRecordInfo info;
};
thread_local LastRecord last_record;

}  // namespace

AlgoRecordInfo Readinfoalgovanta(const std::string& algokey, int /*usedeploy*/, int64_t /*topicid*/,
                                 const std::string& models_folder, const std::string& islogistic) {
  AlgoRecordInfo info;
  console::InfoShort("readinfoalgovanta Root path=" + models_folder);
  if (!modelfiles::IsSafeName(algokey)) {
    info.error = core::Error("unknown algorithm key: " + algokey);
    console::ErrorShort("readinfoalgovanta - " + info.error.message());
    return info;
  }
  // A training stores the record and the statistics under this lock held
  // exclusively: all of them are read from one training.
  const std::shared_lock<modelfiles::KeyLock> published(modelfiles::KeyLock::For(algokey));
  const bool statistics = islogistic == "0";
  const std::string path = modelfiles::PathIn(models_folder, algokey, modelfiles::kInfoSuffix);
  const uint64_t stamp = modelfiles::SharedFileCache().Stamp(path);
  if (stamp != 0 && last_record.stamp == stamp && last_record.statistics == statistics &&
      last_record.key == algokey && last_record.folder == models_folder)
    return last_record.info;
  last_record.stamp = 0;
  // Every file's answer must be kept at the stamp for the whole answer to be.
  bool kept = modelfiles::PromoteRecordFile(models_folder, algokey) == stamp;
  if (statistics) {
    uint64_t mean_kept_at = 0;
    auto mean = ReadStatistic(models_folder, algokey, modelfiles::kYMeanSuffix, "y mean", &mean_kept_at);
    if (!mean.ok()) {
      info.error = mean.status();
      return info;
    }
    uint64_t std_kept_at = 0;
    auto std = ReadStatistic(models_folder, algokey, modelfiles::kYStdSuffix, "y std", &std_kept_at);
    if (!std.ok()) {
      info.error = std.status();
      return info;
    }
    info.ymean = *mean;
    info.ystd = *std;
    kept = kept && mean_kept_at == stamp && std_kept_at == stamp;
  }
  uint64_t record_kept_at = 0;
  auto record = modelfiles::ReadThrough<RecordFields>(
      path, "",
      [&path]() -> core::Result<RecordFields> {
        ASSIGN_OR_RETURN(std::string text, core::ReadFile(path));
        return ParseRecord(text);
      },
      &record_kept_at);
  if (!record.ok()) {
    console::ErrorShort("readinfoalgovanta - " + record.message());
    info.error = record.status();
    return info;
  }
  const RecordFields& fields = **record;
  if (!fields.problem.empty()) {
    console::ErrorShort("readinfoalgovanta Algo not found- " + fields.problem);
    info.error = core::Error("Algo not found: " + fields.problem);
    return info;
  }
  info.model_name = fields.model_name;
  info.depvar = fields.depvar;
  info.filename = fields.filename;
  info.fieldnames = fields.fieldnames;
  if (kept && stamp != 0 && record_kept_at == stamp) {
    last_record.folder = models_folder;
    last_record.key = algokey;
    last_record.statistics = statistics;
    last_record.info = info;
    last_record.stamp = stamp;
  }
  return info;
}

bool UsableStatistic(double value) {
  return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<double>::max() / 4;
}

CheckedPrediction CheckPredictionBand(double mp, double m, double s) {
  CheckedPrediction checked;
  const double d = s;
  checked.low = m - d - 0.2 * d;
  checked.high = m + d + 0.2 * d;
  checked.value = m;
  checked.replaced = true;
  if (m == kMissingStatistic) return checked;
  // Within the band a prediction stands, however close to zero the mean lies
  // (a mean of 0.5 with a spread of 7 would otherwise give back the mean for
  // nearly every prediction).
  if (checked.low <= mp && mp <= checked.high) {
    checked.value = mp;
    checked.replaced = false;
    return checked;
  }
  if (ThreeTimesTheMean(mp, m)) return checked;
  bool near = false;
  if (checked.low != 0 && std::fabs(mp - checked.low) / std::fabs(checked.low) <= 0.1) near = true;
  if (checked.high != 0 && std::fabs(mp - checked.high) / std::fabs(checked.high) <= 0.1) near = true;
  if (near) {
    checked.value = mp;
    checked.replaced = false;
  }
  return checked;
}

double Checkprediction(double mp, double m, double s) { return CheckPredictionBand(mp, m, s).value; }

std::string ReplacementText(double raw, double m, const CheckedPrediction& checked) {
  auto text = [](double value) { return core::FormatV(algoutils::ToFixed(value, 3)); };
  std::string why = "prediction " + text(raw) + " replaced by the target mean " + text(m) + ": ";
  if (m == kMissingStatistic) return why + "the target statistics were not read (ask with islogistic 0)";
  if (ThreeTimesTheMean(raw, m)) return why + "at least three times the target mean";
  return why + "outside the plausible band " + text(checked.low) + " to " + text(checked.high);
}

}  // namespace predict
