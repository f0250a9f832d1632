/*
 * Finds a model's parameter file and moves its accuracy and fit parameters between disk and
 * memory. Reading goes in stages: familyio splits the file into accuracy and tuning text, the
 * tuning text is parsed as JSON, and small readers fetch each member through its text form, so
 * that 25 and "25" read alike. Failures come in two kinds, told apart by the accuracy, and the
 * training code depends on that difference.
 */
#include "families/gradientboost/param_file.h"

#include <fmt/printf.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "core/console.h"
#include "core/files.h"
#include "core/json.h"
#include "data/accuracy.h"
#include "families/familyio/familyio.h"
#include "modelfiles/names.h"

namespace gradientboost {
namespace {

using core::json::Json;

// The member's text form: a number as JSON writes it, a text as it stands.
std::string TextForm(const Json& json, const char* key) {
  const auto it = json.find(key);
  // A missing member and an explicit null both become empty text.
  if (it == json.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return core::json::Marshal(*it);
}

double ReadDouble(const Json& json, const char* key) {
  return familyio::ParseNumber(TextForm(json, key)).value_or(0);
}

// A whole number written as such ("25"); anything else ("25.5", "1e3") is 0.
int64_t ReadWhole(const Json& json, const char* key) {
  const std::string text = TextForm(json, key);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must use up the whole text: 25.5 stops at the point with value 25, and the end check
  // makes it 0. Empty text and values beyond 64 bits set error instead.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

unsigned ReadUnsigned(const Json& json, const char* key) {
  const int64_t value = ReadWhole(json, key);
  // Checked in 64 bits before narrowing; with a 32-bit unsigned, 4294967297 would otherwise wrap
  // to 1.
  if (value < 0 || value > std::numeric_limits<unsigned>::max()) return 0;
  return static_cast<unsigned>(value);
}

StoredParamsGB Unusable() {
  StoredParamsGB stored;
  stored.accuracy = algoutils::kNoAccuracy;
  stored.error = core::Error("Error: unusable gradient boosting parameters");
  return stored;
}

}  // namespace

std::string ParamFilePathGB(const std::string& pkey, const std::string& models_folder) {
  return modelfiles::PathIn(models_folder, pkey + modelfiles::kParamSuffix);
}

StoredParamsGB readparamsGB(const std::string& pkey, const std::string& models_folder) {
  StoredParamsGB stored;
  const core::Result<familyio::TuningText> text = familyio::ReadTuningText(ParamFilePathGB(pkey, models_folder));
  if (!text.ok()) {
    // The accuracy stays -1 here, which sets this case apart from Unusable.
    stored.error = text.status();
    return stored;
  }
  if (!text->has_accuracy) {
    console::Error("readparamsGB Cannot read the stored accuracy: " + text->first_line);
    return Unusable();
  }
  const double mape = text->accuracy;
  const Json json = Json::parse(text->tuning, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, bad syntax yields a discarded value, so this test catches it along with
  // valid JSON of another kind, such as [1].
  if (!json.is_object()) {
    console::Error("readparamsGB Cannot parse json: " + text->tuning);
    return Unusable();
  }
  stored.accuracy = mape;
  fitCmd& cmd = stored.config;
  cmd.parsimonyCoeff = ReadDouble(json, "parsimonyCoeff");
  cmd.pConst = ReadDouble(json, "pConst");
  cmd.pFull = ReadDouble(json, "pFull");
  cmd.pLeaf = ReadDouble(json, "pLeaf");
  cmd.pHoistMut = ReadDouble(json, "pHoistMut");
  cmd.pSubtreeMut = ReadDouble(json, "pSubtreeMut");
  cmd.pPointMut = ReadDouble(json, "pPointMut");
  cmd.pointMutRate = ReadDouble(json, "pointMutRate");
  cmd.pSubtreeCross = ReadDouble(json, "pSubtreeCross");
  cmd.learningRate = ReadDouble(json, "learningRate");
  cmd.popSize = ReadUnsigned(json, "popSize");
  cmd.nGenerations = ReadUnsigned(json, "nGenerations");
  cmd.nRounds = ReadUnsigned(json, "nRounds");
  // Read as signed, so a negative seed is not turned into 0 as a negative count is.
  cmd.seed = ReadWhole(json, "seed");
  return stored;
}

core::Status storeparamsGB(const std::string& params, const std::string& pkey, double mape,
                           const std::string& models_folder) {
  console::Info("storeparamsGB ");
  const core::Status written = familyio::WriteTuningFile(ParamFilePathGB(pkey, models_folder), mape, params);
  if (!written.ok()) console::Error("storeparamsGB - " + written.message());
  return written;
}

}  // namespace gradientboost
