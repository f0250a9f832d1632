#include "opsview/console_api.h"

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/globals.h"
#include "core/training_board.h"
#include "families/linearregression/linearregression.h"
#include "families/ridgereg/ridgereg.h"
#include "modelfiles/names.h"
#include "opsview/console_assets.h"
#include "opsview/model_catalog.h"
#include "opsview/model_coefficients.h"

namespace opsview {
namespace {

constexpr char kJson[] = "application/json; charset=utf-8";
constexpr char kPlain[] = "text/plain; charset=utf-8";

ConsoleAnswer NotFound(std::string text) { return {404, kPlain, std::move(text) + "\n"}; }

ConsoleAnswer Models() {
  nlohmann::json models = nlohmann::json::array();
  for (const std::string& key : StoredKeys(kModelsFolder)) {
    nlohmann::json entry = {{"key", key}};
    core::Result<std::string> text = ReadRecordText(kModelsFolder, key);
    nlohmann::json record =
        text.ok() ? nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false) : nlohmann::json();
    // A damaged record still lists its key, so the operator sees it is there.
    entry["record"] = record.is_object() ? record : nlohmann::json(nullptr);
    models.push_back(std::move(entry));
  }
  return {200, kJson, nlohmann::json({{"models", models}}).dump()};
}

ConsoleAnswer Trainings() {
  nlohmann::json running = nlohmann::json::array();
  for (const core::trainings::RunningTraining& t : core::trainings::Running()) {
    nlohmann::json families = nlohmann::json::array();
    for (const core::trainings::FamilyProgress& f : t.families)
      families.push_back({{"family", f.family}, {"done", f.done}, {"total", f.total}});
    running.push_back({{"request", t.request},
                       {"csvfile", t.csvfile},
                       {"depvar", t.depvar},
                       {"elapsed_seconds", t.elapsed_seconds},
                       {"families", families}});
  }
  return {200, kJson,
          nlohmann::json({{"running", running}, {"finished", core::trainings::FinishedCount()}}).dump()};
}

// The coefficients of the key's least-squares and ridge models: every
// training leaves each family's model beside the winner's.
ConsoleAnswer Coefficients(const std::string& key) {
  core::Result<std::string> text = ReadRecordText(kModelsFolder, key);
  if (!text.ok()) return NotFound("no record for key " + key);
  const nlohmann::json record = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!record.is_object()) return NotFound("the record of " + key + " does not parse");
  const std::string winner = record.value("Algo", std::string());
  const std::string fieldnames = record.value("Fieldnames", std::string());
  const std::string_view key_suffix = modelfiles::kKeySuffix;
  if (key.size() <= key_suffix.size() ||
      key.compare(key.size() - key_suffix.size(), key_suffix.size(), key_suffix) != 0)
    return NotFound("not a training key: " + key);
  const std::string base = key.substr(0, key.size() - key_suffix.size());
  nlohmann::json models = nlohmann::json::array();
  for (const char* suffix : {linearregression::kModelSuffix, ridgereg::kModelSuffix}) {
    const std::string model = base + suffix;
    if (!core::FileExists(modelfiles::PathIn(kModelsFolder, model))) continue;
    core::Result<NamedCoefficients> named =
        ReadCoefficients(kModelsFolder, model, fieldnames, core::globals::Settings().modelpassphrase);
    if (!named.ok()) continue;
    nlohmann::json values = nlohmann::json::array();
    for (const auto& [name, value] : named->values) values.push_back({{"name", name}, {"value", value}});
    models.push_back(
        {{"model", model}, {"family", named->family}, {"winner", model == winner}, {"coefficients", values}});
  }
  return {200, kJson, nlohmann::json({{"winner", winner}, {"models", models}}).dump()};
}

}  // namespace

ConsoleAnswer AnswerConsoleApi(std::string_view name, const std::string& key) {
  if (name == "models") return Models();
  if (name == "trainings") return Trainings();
  if (name == "record") {
    core::Result<std::string> text = ReadRecordText(kModelsFolder, key);
    if (!text.ok()) return NotFound("no record for key " + key);
    return {200, kJson, std::move(text).value()};
  }
  if (name == "coefficients") return Coefficients(key);
  if (name == "predictions") {
    core::Result<std::string> text = ReadPredictionsText(kModelsFolder, key);
    if (!text.ok()) return NotFound("no test results for key " + key);
    return {200, "text/csv; charset=utf-8", std::move(text).value()};
  }
  return NotFound("404 page not found");
}

ConsoleAnswer AnswerConsoleFile(std::string_view path) {
  if (path.empty()) path = "index.html";
  const ConsoleAsset* asset = FindConsoleAsset(path);
  if (asset == nullptr) return NotFound("404 page not found");
  return {200, std::string(asset->content_type), std::string(asset->bytes)};
}

}  // namespace opsview
