/*
 * Serialises a boosted model to JSON, wraps it in an envelope that names its flavor, and encrypts
 * the text into the models folder. Both steps log their failure, but only the encoding status
 * reaches the caller unchanged; a sealing failure is returned under a fixed text.
 */
#include "families/gradientboost/model_file.h"

#include "core/console.h"
#include "core/json.h"
#include "families/symreg/model_file.h"
#include "modelfiles/names.h"
#include "modelfiles/sealed.h"

namespace gradientboost {

core::Status writeGradientBoosting(const symreg::meta::GradientBoosting& gb, const std::string& /*path*/,
                                   const std::string& pkey, const std::string& models_folder,
                                   const std::string& passphrase) {
  console::Info("writeGradientBoosting");
  core::Result<core::json::Json> model = gb.MarshalJSON();
  if (!model.ok()) {
    console::Error("writeGradientBoosting - " + model.message());
    return model.status();
  }
  core::json::Json envelope = core::json::Json::object();
  envelope["flavor"] = symreg::kBoostingFlavor;
  // The status was checked above, so the value is there to move out; model is not read again.
  envelope["model"] = std::move(*model);
  const core::Status sealed = modelfiles::EncryptFile(modelfiles::PathIn(models_folder, pkey),
                                                      core::json::Marshal(envelope), passphrase);
  if (!sealed.ok()) {
    console::Error("writeGradientBoosting - " + sealed.message());
    return core::Error("Error: encrypting  - symreg gb");
  }
  return core::Status::Ok();
}

}  // namespace gradientboost
