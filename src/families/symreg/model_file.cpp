/*
 * Writes formula programs into sealed JSON envelopes and opens envelopes of either flavor as a
 * StoredModel. Writing encodes the program, wraps it with its flavor and encrypts the text.
 * Reading goes the other way and uses the flavor to choose the decoder. Failures to open the
 * envelope are returned as errors, while a model that cannot be used mostly comes back as an empty
 * envelope, so callers must check both.
 */
#include "families/symreg/model_file.h"

#include <optional>

#include "core/console.h"
#include "core/json.h"
#include "families/symreg/boosting_reader.h"
#include "modelfiles/sealed.h"

namespace symreg {
namespace {

// A formula program as a stored model.
class ProgramModel final : public StoredModel {
 public:
  // Lays the formula out once, so that single-row predictions need not repeat it. The source is
  // program_, since the parameter has already been moved from.
  explicit ProgramModel(Program program) : program_(std::move(program)) {
    if (program_.Op) flat_.emplace(*program_.Op);
  }
  core::Result<std::vector<double>> Predict(const op::Matrix& X, bool proba) const override {
    return program_.Predict(X, proba);
  }
  core::Result<std::vector<double>> PredictRow(const std::vector<double>& row) const override {
    // Without a laid-out formula a null pointer is passed and the program handles the row by
    // itself. The single value is wrapped in a list to fit the interface.
    ASSIGN_OR_RETURN(const double value, program_.PredictRow(row, false, flat_ ? &*flat_ : nullptr));
    return std::vector<double>{value};
  }

 private:
  Program program_;
  std::optional<op::FlatTree> flat_;  // the formula laid out for single rows
};

core::Result<std::shared_ptr<const StoredModel>> ReadProgramModel(const core::json::Json& model) {
  Program program;
  RETURN_IF_ERROR(program.UnmarshalJSON(model));
  return std::shared_ptr<const StoredModel>(std::make_shared<ProgramModel>(std::move(program)));
}

// Logs and returns the same text, for an envelope whose structure is wrong.
core::Status UnmarshalError(const std::string& text) {
  console::Error("readModel Unmarshal error - " + text);
  return core::Error(text);
}

}  // namespace

core::Status writeProgram(const Program& prog, const std::string& path, const std::string& /*pkey*/,
                          const std::string& passphrase) {
  // Encoded before the file is touched, so a program that cannot be encoded leaves an existing
  // model in place.
  core::Result<core::json::Json> model = prog.MarshalJSON();
  console::Info("writeProgram ");
  if (!model.ok()) {
    console::Error("writeProgram - " + model.message());
    return model.status();
  }
  core::json::Json envelope = core::json::Json::object();
  envelope["flavor"] = kVanillaFlavor;
  envelope["model"] = std::move(*model);
  const core::Status sealed = modelfiles::EncryptFile(path, core::json::Marshal(envelope), passphrase);
  if (!sealed.ok()) {
    console::Error("writeProgram - " + sealed.message());
    return core::Error("Error: encrypting - symreg");
  }
  return core::Status::Ok();
}

core::Result<serialModel> readModel(const std::string& path, const std::string& passphrase) {
  const core::Result<std::string> plain = modelfiles::DecryptFile(path, passphrase);
  if (!plain.ok()) {
    console::Error("readModel Decrypt - " + plain.message());
    return plain.status();
  }
  // With exceptions off, malformed text yields a discarded value, which is not an object and fails
  // the next check.
  const core::json::Json envelope = core::json::Json::parse(*plain, nullptr, /*allow_exceptions=*/false);
  // A file that fails authentication opens as empty text, so a damaged file ends here.
  if (!envelope.is_object()) return UnmarshalError("the model file does not hold a JSON object");
  const auto flavor = envelope.find("flavor");
  if (flavor == envelope.end() || !flavor->is_string()) {
    return UnmarshalError("the model file has no text \"flavor\"");
  }
  const auto model = envelope.find("model");
  if (model == envelope.end()) return UnmarshalError("the model file has no \"model\"");

  const std::string name = flavor->get<std::string>();
  core::Result<std::shared_ptr<const StoredModel>> decoded = core::Error("");
  if (name == kVanillaFlavor) {
    decoded = ReadProgramModel(*model);
  } else if (name == kBoostingFlavor) {
    decoded = ReadBoostingModel(*model);
    // A build without the boosting model reports this as an error, because the file itself may be
    // sound. Otherwise a failed decode falls through to the empty envelope below.
    if (!decoded.ok() && !BoostingModelAvailable()) {
      console::Error("readModel Model error - " + decoded.message());
      return decoded.status();
    }
  } else {
    return serialModel{};
  }
  if (!decoded.ok()) {
    console::Error("readModel Model error - " + decoded.message());
    return serialModel{};
  }
  // Flavor and model are set together, so empty() is false for each model that decoded.
  return serialModel{name, std::move(*decoded)};
}

}  // namespace symreg
