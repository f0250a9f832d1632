/*
 * Stores a trained model as sealed JSON text and loads it back. Loading undoes the steps of saving
 * in reverse and checks the result at each stage: decryption, parsing, the three number lists, and
 * finally whether the lists fit together. Failures, including a parse exception, reach the caller
 * as a status.
 */
#include "families/lineargradient/model_file.h"

#include <fmt/printf.h>

#include <vector>

#include "core/console.h"
#include "core/json.h"
#include "modelfiles/sealed.h"

namespace lineargradient {
namespace {

// Needs doc to be an object, which ReadModel checks before calling. One non-number rejects the
// whole list, while an empty list passes.
core::Result<std::vector<double>> NumberList(const core::json::Json& doc, const char* key) {
  const auto member = doc.find(key);
  if (member == doc.end()) return core::Error(fmt::sprintf("model has no \"%s\"", key));
  if (!member->is_array()) return core::Error(fmt::sprintf("model member \"%s\" is not a list", key));
  std::vector<double> values;
  values.reserve(member->size());
  for (const auto& item : *member) {
    if (!item.is_number()) return core::Error(fmt::sprintf("model member \"%s\" holds a non-number", key));
    values.push_back(item.get<double>());
  }
  return values;
}

}  // namespace

// The three keys are the file format: ReadModel looks them up by the same spelling, so renaming
// one makes stored models unreadable.
std::string ModelJson(const lineargd::PredictSlice& model) {
  core::json::Json doc = core::json::Json::object();
  doc["Theta"] = model.Theta;
  doc["M"] = model.M;
  doc["S"] = model.S;
  return core::json::MarshalIndent(doc, "", " ");
}

core::Status WriteModel(const std::string& path, const lineargd::PredictSlice& model,
                        const std::string& passphrase) {
  // The detailed reason goes to the console only; the caller gets a fixed text.
  const core::Status sealed = modelfiles::EncryptFile(path, ModelJson(model), passphrase);
  if (!sealed.ok()) {
    console::ErrorShort("writeModel lineargradient - " + sealed.message());
    return core::Error("Error: encrypting - lineargradient");
  }
  return core::Status::Ok();
}

core::Result<lineargd::PredictSlice> ReadModel(const std::string& path, const std::string& passphrase) {
  ASSIGN_OR_RETURN(const std::string plain, modelfiles::DecryptFile(path, passphrase));
  core::json::Json doc;
  try {
    doc = core::json::Json::parse(plain);
  } catch (const std::exception& e) {
    return core::Error("model file " + path + " is damaged or sealed with another passphrase: " + e.what());
  }
  if (!doc.is_object()) return core::Error("model file " + path + " does not hold a JSON object");

  lineargd::PredictSlice model;
  // The first bad list decides the error returned, so the order matters; a bad Theta is also
  // printed to the console.
  ASSIGN_OR_RETURN(model.M, NumberList(doc, "M"));
  ASSIGN_OR_RETURN(model.S, NumberList(doc, "S"));
  auto theta = NumberList(doc, "Theta");
  if (!theta.ok()) {
    console::PrintLine(theta.message());
    return theta.status();
  }
  model.Theta = std::move(*theta);
  // Lists can be well formed one by one and still not belong together, so their sizes are compared
  // before the model is handed out.
  if (!lineargd::ConsistentModel(model)) {
    return core::Error(fmt::sprintf("model file %s holds %d parameters for %d means and %d ranges", path,
                                    model.Theta.size(), model.M.size(), model.S.size()));
  }
  return model;
}

}  // namespace lineargradient
