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

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The member's text form: a number as JSON writes it, a text as it stands.
std::string TextForm(const Json& json, const char* key) {
  const auto it = json.find(key);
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
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

unsigned ReadUnsigned(const Json& json, const char* key) {
  const int64_t value = ReadWhole(json, key);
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
  const core::Result<std::string> text = core::ReadFile(ParamFilePathGB(pkey, models_folder));
  if (!text.ok()) {
    stored.error = text.status();
    return stored;
  }
  const size_t firstEnd = text->find('\n');
  const std::string firstLine = Trim(text->substr(0, firstEnd));
  const size_t comma = firstLine.find(',');
  if (comma == std::string::npos) {
    console::Error("readparamsGB Cannot read the stored accuracy: " + firstLine);
    return Unusable();
  }
  const std::string field = firstLine.substr(comma + 1, firstLine.find(',', comma + 1) - comma - 1);
  const double mape = familyio::ParseNumber(field).value_or(0);

  // The configuration is the last piece of the file: what follows its last line end.
  const size_t lastEnd = text->rfind('\n');
  const std::string configText = firstEnd == std::string::npos ? "" : text->substr(lastEnd + 1);
  const Json json = Json::parse(configText, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    console::Error("readparamsGB Cannot parse json: " + configText);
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
