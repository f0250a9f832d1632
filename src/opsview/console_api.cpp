/*
 * Builds the web console's answers from the models folder, the training board and the embedded
 * files. AnswerConsoleApi picks a builder by name. Coefficients and Formulas both start with
 * ReadKeyModels, which turns a key into a winner, field names and a base name, and then try that
 * base with each family's suffix. ModelInputs supplies the names their readers put on the inputs.
 * A key without a usable record ends in a plain-text 404, while one unreadable model does not
 * spoil the answer for the others.
 */
#include "opsview/console_api.h"

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/globals.h"
#include "core/training_board.h"
#include "families/gradientboost/gradientboost.h"
#include "families/lineargradient/lineargradient.h"
#include "families/linearregression/linearregression.h"
#include "families/ridgereg/ridgereg.h"
#include "families/symreg/symreg.h"
#include "modelfiles/names.h"
#include "opsview/console_assets.h"
#include "opsview/input_names.h"
#include "opsview/model_catalog.h"
#include "opsview/model_coefficients.h"
#include "opsview/model_formula.h"
#include "preparation/preparation_file.h"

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
    // With exceptions off, text that does not parse gives a discarded value, and an unreadable
    // file gives a null one. Neither is an object, so both reach the list as null.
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
  // The running list was taken before the finished count is asked for, so a training that ends in
  // between can show up in both.
  return {200, kJson,
          nlohmann::json({{"running", running}, {"finished", core::trainings::FinishedCount()}}).dump()};
}

// What the coefficients and formulas are read with: the record's winner and
// field names, and the base name the key's family models carry.
struct KeyModels {
  // A full model name, not a family: it is compared with base plus a family's suffix to mark the
  // winning model.
  std::string winner;
  std::string fieldnames;
  std::string base;
};

// Reports a failure twice: refusal becomes the answer to send, and the returned error only tells
// the caller to send it. A default ConsoleAnswer has status 200, so each failing path must fill
// refusal before it returns. On success refusal is left untouched.
core::Result<KeyModels> ReadKeyModels(const std::string& key, ConsoleAnswer& refusal) {
  core::Result<std::string> text = ReadRecordText(kModelsFolder, key);
  if (!text.ok()) {
    refusal = NotFound("no record for key " + key);
    return text.status();
  }
  const nlohmann::json record = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!record.is_object()) {
    refusal = NotFound("the record of " + key + " does not parse");
    return core::Error("the record does not parse");
  }
  const std::string_view key_suffix = modelfiles::kKeySuffix;
  // The length is tested first because the subtraction in the comparison would wrap around for a
  // key shorter than the suffix. A key that is nothing but the suffix is refused as well, since
  // its base name would be empty.
  if (key.size() <= key_suffix.size() ||
      key.compare(key.size() - key_suffix.size(), key_suffix.size(), key_suffix) != 0) {
    refusal = NotFound("not a training key: " + key);
    return core::Error("not a training key");
  }
  // A record without these fields gives empty strings: no model is then marked as the winner, and
  // the field names yield no inputs.
  return KeyModels{record.value("Algo", std::string()), record.value("Fieldnames", std::string()),
                   key.substr(0, key.size() - key_suffix.size())};
}

// The names of a model's inputs: a model learnt from a raw file takes the
// inputs its preparation makes ("colour=red" for each kept level of a text
// column), any other the record's field names.
std::vector<std::string> ModelInputs(const KeyModels& key_models, const std::string& model) {
  core::Result<std::optional<preparation::Preparation>> prepared = preparation::ReadPreparation(
      preparation::PreparationPath(kModelsFolder, model, 0), core::globals::Settings().modelpassphrase);
  // A preparation that cannot be read and one that does not exist are treated alike, and both fall
  // back to the field names. If their number does not fit the model, ReadCoefficients shows x1, x2
  // and so on instead.
  if (prepared.ok() && prepared->has_value()) return (*prepared)->InputNames();
  return InputNamesOf(key_models.fieldnames);
}

// The coefficients of the key's gradient-descent, least-squares and ridge
// models: every regression training leaves each family's model beside the
// winner's.
ConsoleAnswer Coefficients(const std::string& key) {
  ConsoleAnswer refusal;
  core::Result<KeyModels> key_models = ReadKeyModels(key, refusal);
  if (!key_models.ok()) return refusal;
  nlohmann::json models = nlohmann::json::array();
  for (const char* suffix : {lineargradient::kModelSuffix, linearregression::kModelSuffix, ridgereg::kModelSuffix}) {
    const std::string model = key_models->base + suffix;
    // A family without a file for this base is passed over. The list may therefore be empty, and
    // it still goes out with status 200.
    if (!core::FileExists(modelfiles::PathIn(kModelsFolder, model))) continue;
    core::Result<NamedCoefficients> named = ReadCoefficients(kModelsFolder, model, ModelInputs(*key_models, model),
                                                             core::globals::Settings().modelpassphrase);
    // A file that is there but cannot be read is left out silently, unlike in Formulas, which
    // lists the model together with its error.
    if (!named.ok()) continue;
    nlohmann::json values = nlohmann::json::array();
    // The JSON library writes a NaN or infinite number as null, so a reader of "value" has to
    // allow for that.
    for (const auto& [name, value] : named->values) values.push_back({{"name", name}, {"value", value}});
    nlohmann::json entry = {{"model", model},
                            {"family", named->family},
                            {"winner", model == key_models->winner},
                            {"coefficients", values}};
    // Only the gradient-descent branch of ReadCoefficients fills scaling, so entries of the other
    // families carry no "scaled" field.
    if (!named->scaling.empty()) {
      nlohmann::json scaling = nlohmann::json::array();
      for (const ScaledInput& input : named->scaling)
        scaling.push_back(
            {{"name", input.name}, {"weight", input.weight}, {"mean", input.mean}, {"range", input.range}});
      entry["scaled"] = {{"intercept", named->scaled_intercept}, {"inputs", scaling}};
    }
    models.push_back(std::move(entry));
  }
  return {200, kJson, nlohmann::json({{"winner", key_models->winner}, {"models", models}}).dump()};
}

// The formulas of the key's symbolic-regression and boosting models, with
// the inputs named by the record's field names.
ConsoleAnswer Formulas(const std::string& key) {
  ConsoleAnswer refusal;
  core::Result<KeyModels> key_models = ReadKeyModels(key, refusal);
  if (!key_models.ok()) return refusal;
  nlohmann::json models = nlohmann::json::array();
  for (const char* suffix : {symreg::kModelSuffix, gradientboost::kModelSuffix}) {
    const std::string model = key_models->base + suffix;
    if (!core::FileExists(modelfiles::PathIn(kModelsFolder, model))) continue;
    core::Result<ModelFormula> formula =
        ReadFormula(kModelsFolder, model, ModelInputs(*key_models, model), core::globals::Settings().modelpassphrase);
    // These two fields are there whether or not the formula can be read. After them an entry gets
    // either "family" and "formula" or "error", never both.
    nlohmann::json entry = {{"model", model}, {"winner", model == key_models->winner}};
    if (formula.ok()) {
      entry["family"] = formula->family;
      entry["formula"] = formula->text;
    } else {
      // A model that cannot be written out says why, so the operator is not
      // left guessing.
      entry["error"] = formula.message();
    }
    models.push_back(std::move(entry));
  }
  return {200, kJson,
          nlohmann::json({{"winner", key_models->winner},
                          {"inputs", InputNamesOf(key_models->fieldnames)},
                          {"models", models}})
              .dump()};
}

}  // namespace

// The key is passed on unchecked, because ReadRecordText and ReadPredictionsText refuse one that
// may not name a file, and that refusal turns into a 404 here. A new name that takes a key has to
// go through such a check before it builds a path.
ConsoleAnswer AnswerConsoleApi(std::string_view name, const std::string& key) {
  if (name == "models") return Models();
  if (name == "trainings") return Trainings();
  if (name == "record") {
    core::Result<std::string> text = ReadRecordText(kModelsFolder, key);
    if (!text.ok()) return NotFound("no record for key " + key);
    // The stored text goes out without being parsed, so a damaged record, which "models" shows as
    // null, can still be seen here as it is.
    return {200, kJson, std::move(text).value()};
  }
  if (name == "coefficients") return Coefficients(key);
  if (name == "formulas") return Formulas(key);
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
  // The answer owns its strings, so the views into the embedded table are copied.
  return {200, std::string(asset->content_type), std::string(asset->bytes)};
}

}  // namespace opsview
