#include "opsview/console_api.h"

#include <nlohmann/json.hpp>

#include "core/training_board.h"
#include "opsview/console_assets.h"
#include "opsview/model_catalog.h"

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

}  // namespace

ConsoleAnswer AnswerConsoleApi(std::string_view name, const std::string& key) {
  if (name == "models") return Models();
  if (name == "trainings") return Trainings();
  if (name == "record") {
    core::Result<std::string> text = ReadRecordText(kModelsFolder, key);
    if (!text.ok()) return NotFound("no record for key " + key);
    return {200, kJson, std::move(text).value()};
  }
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
