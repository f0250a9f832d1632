/*
 * Stores and reloads a symbolic regression configuration as JSON beside the accuracy it reached.
 * storeparams encodes through ConfigToJson and hands the text to familyio, and readparams takes it
 * back through ConfigFromJson. The two converters share their key names, so a renamed key must
 * change in both. Decoding is lenient for each field but strict about the whole: a bad field keeps
 * its default, while text that is not an object is an error.
 */
#include "families/symreg/param_file.h"

#include <fmt/printf.h>

#include <cmath>
#include <limits>

#include "core/console.h"
#include "core/files.h"
#include "core/numtext.h"
#include "families/familyio/familyio.h"
#include "modelfiles/names.h"

namespace symreg {
namespace {

// Leaves field untouched when the key is missing or holds another type. Whole numbers are accepted
// too, so 1 reads as 1.0.
void ReadDouble(const core::json::Json& json, const char* key, double& field) {
  const auto it = json.find(key);
  if (it != json.end() && it->is_number()) field = it->get<double>();
}

void ReadUnsigned(const core::json::Json& json, const char* key, unsigned& field) {
  const auto it = json.find(key);
  // Negative and fractional numbers are not unsigned in the JSON library, so -1 or 2.5 keeps the
  // default. The range check stops a larger value from wrapping in the cast: with 32-bit unsigned,
  // 4294967296 would become 0.
  if (it != json.end() && it->is_number_unsigned() &&
      it->get<uint64_t>() <= std::numeric_limits<unsigned>::max()) {
    field = static_cast<unsigned>(it->get<uint64_t>());
  }
}

void ReadBool(const core::json::Json& json, const char* key, bool& field) {
  const auto it = json.find(key);
  if (it != json.end() && it->is_boolean()) field = it->get<bool>();
}

void ReadText(const core::json::Json& json, const char* key, std::string& field) {
  const auto it = json.find(key);
  if (it != json.end() && it->is_string()) field = it->get<std::string>();
}

}  // namespace

// Reading and storing both build the path here, so they meet at the same file.
std::string ParamFilePath(const std::string& pkey, const std::string& models_folder) {
  return modelfiles::PathIn(models_folder, pkey + modelfiles::kParamSuffix);
}

core::Result<core::json::Json> ConfigToJson(const GPConfig& config) {
  using core::json::Json;
  // JSON has no NaN or infinity. The library would write null, which ReadDouble skips, so the
  // setting would silently return to its default on the next read. A new floating-point field
  // belongs in this list as well.
  for (double value : {config.ParsimonyCoeff, config.ConstMin, config.ConstMax, config.PConst, config.PFull,
                       config.PLeaf, config.PHoistMutation, config.PSubtreeMutation, config.PPointMutation,
                       config.PointMutationRate, config.PSubtreeCrossover}) {
    if (!std::isfinite(value)) return core::Error("json: unsupported value: " + core::FormatV(value));
  }
  Json json = Json::object();
  // Metrics are written by name only, and ConfigFromJson does not read them back.
  json["LossMetric"] = config.LossMetric ? Json(config.LossMetric->String()) : Json(nullptr);
  json["EvalMetric"] = config.EvalMetric ? Json(config.EvalMetric->String()) : Json(nullptr);
  json["ParsimonyCoeff"] = config.ParsimonyCoeff;
  json["PolishBest"] = config.PolishBest;
  json["Funcs"] = config.Funcs;
  json["ConstMin"] = config.ConstMin;
  json["ConstMax"] = config.ConstMax;
  json["PConst"] = config.PConst;
  json["PFull"] = config.PFull;
  json["PLeaf"] = config.PLeaf;
  json["MinHeight"] = config.MinHeight;
  json["MaxHeight"] = config.MaxHeight;
  json["NPopulations"] = config.NPopulations;
  json["NIndividuals"] = config.NIndividuals;
  json["NGenerations"] = config.NGenerations;
  json["PHoistMutation"] = config.PHoistMutation;
  json["PSubtreeMutation"] = config.PSubtreeMutation;
  json["PPointMutation"] = config.PPointMutation;
  json["PointMutationRate"] = config.PointMutationRate;
  json["PSubtreeCrossover"] = config.PSubtreeCrossover;
  // The generator's state is not saved; the key is written as null whatever the configuration
  // holds.
  json["RNG"] = nullptr;
  return json;
}

// Begins with a default GPConfig, so an object holding only "MaxHeight" changes that one field.
GPConfig ConfigFromJson(const core::json::Json& json) {
  GPConfig config;
  if (!json.is_object()) return config;
  ReadDouble(json, "ParsimonyCoeff", config.ParsimonyCoeff);
  ReadBool(json, "PolishBest", config.PolishBest);
  ReadText(json, "Funcs", config.Funcs);
  ReadDouble(json, "ConstMin", config.ConstMin);
  ReadDouble(json, "ConstMax", config.ConstMax);
  ReadDouble(json, "PConst", config.PConst);
  ReadDouble(json, "PFull", config.PFull);
  ReadDouble(json, "PLeaf", config.PLeaf);
  ReadUnsigned(json, "MinHeight", config.MinHeight);
  ReadUnsigned(json, "MaxHeight", config.MaxHeight);
  ReadUnsigned(json, "NPopulations", config.NPopulations);
  ReadUnsigned(json, "NIndividuals", config.NIndividuals);
  ReadUnsigned(json, "NGenerations", config.NGenerations);
  ReadDouble(json, "PHoistMutation", config.PHoistMutation);
  ReadDouble(json, "PSubtreeMutation", config.PSubtreeMutation);
  ReadDouble(json, "PPointMutation", config.PPointMutation);
  ReadDouble(json, "PointMutationRate", config.PointMutationRate);
  ReadDouble(json, "PSubtreeCrossover", config.PSubtreeCrossover);
  return config;
}

core::Result<StoredParams> readparams(const std::string& pkey, const std::string& models_folder) {
  ASSIGN_OR_RETURN(const familyio::TuningText text, familyio::ReadTuningText(ParamFilePath(pkey, models_folder)));
  // The accuracy is required even when the configuration itself is readable, since later results
  // are measured against a stored value.
  if (!text.has_accuracy) return core::Error("Error: Unreadable model parameters");
  StoredParams stored;
  stored.accuracy = text.accuracy;
  if (text.tuning.empty()) {
    console::Error("readparams Empty XP model parameters");
    return core::Error("Error: Empty model parameters");
  }
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the same check as an array or a number.
  const core::json::Json json = core::json::Json::parse(text.tuning, nullptr, /*allow_exceptions=*/false);
  // Not even an object: nothing of the stored configuration could be used, so
  // the file counts as unusable and training starts from fresh configurations.
  if (!json.is_object()) {
    console::Error("readparams Cannot decode XP model parameters");
    return core::Error("Error: Unreadable model parameters");
  }
  stored.config = ConfigFromJson(json);
  // The loss metric is not decoded from the file, so it has to be set here; a reloaded
  // configuration uses mean squared error whatever was stored.
  stored.config.LossMetric = std::make_shared<metrics::MSE>();
  return stored;
}

core::Status storeparams(const GPConfig& params, const std::string& pkey, double mape,
                         const std::string& models_folder) {
  GPConfig config = params;
  // Clears the metric in a local copy, leaving the caller's configuration intact. The file
  // therefore holds null for "LossMetric".
  config.LossMetric = nullptr;
  const core::Result<core::json::Json> json = ConfigToJson(config);
  console::Info("storeparams ");
  // Returns before WriteTuningFile is called, so a configuration that cannot be encoded does not
  // touch the existing file.
  if (!json.ok()) {
    console::Error("storeparams - " + json.message());
    return json.status();
  }
  return familyio::WriteTuningFile(ParamFilePath(pkey, models_folder), mape, core::json::Marshal(*json));
}

}  // namespace symreg
