/*
 * Writes and reads the logistic family's two files: the sealed weights and the plain-text tuning
 * values. WriteModel and restoreModel are counterparts that share the wrapper constants, by which
 * a model that takes unscaled rows is told from one that scales them. readParams and storeParams
 * do the same for the tuning line, whose first three numbers are read back by position as rate,
 * penalty and boundary.
 */
#include "families/logisticregression/model_file.h"

#include <fmt/printf.h>

#include <string_view>

#include "core/console.h"
#include "core/files.h"
#include "families/familyio/familyio.h"
#include "mlkit/linear/theta_json.h"
#include "modelfiles/sealed.h"

namespace logisticregression {
namespace {

constexpr char kNoPathError[] =
    "ERROR: you just tried to restore your model from a file with no path! That's a no-no. Try it with a valid "
    "filepath";

// The reader compares these bytes exactly, so a change in spacing or spelling would make wrapped
// models already on disk unreadable. A bare array starts with a bracket and cannot match the
// opening.
constexpr std::string_view kUnscaledOpening = "{\"unscaled\":";
constexpr std::string_view kUnscaledClosing = "}";

}  // namespace

core::Status WriteModel(const std::string& path, const std::vector<double>& theta, const std::string& passphrase,
                        bool scalesRows) {
  ASSIGN_OR_RETURN(std::string text, linear::MarshalTheta(theta));
  // Weights [0.5,1.25] become {"unscaled":[0.5,1.25]}; scaling models keep the bare array.
  if (!scalesRows) text = std::string(kUnscaledOpening) + text + std::string(kUnscaledClosing);
  return modelfiles::EncryptFile(path, text, passphrase);
}

// Drops the scaling flag, so a caller that goes on to predict rows needs restoreModel instead.
core::Result<std::vector<double>> restoreFromFile(const std::string& path, const std::string& passphrase) {
  ASSIGN_OR_RETURN(StoredModel model, restoreModel(path, passphrase));
  return std::move(model.theta);
}

core::Result<StoredModel> restoreModel(const std::string& path, const std::string& passphrase) {
  console::InfoShort("restoreFromFile");
  if (path.empty()) {
    console::ErrorShort("restoreFromFile no path");
    return core::Error(kNoPathError);
  }
  auto text = modelfiles::DecryptFile(path, passphrase);
  if (!text.ok()) {
    console::ErrorShort("restoreFromFile Logisticregression- " + text.message());
    return text.status();
  }
  // This is a view into text, which has to stay alive until the weights are parsed.
  std::string_view plain = *text;
  // Both ends must match before anything is cut. The opening ends in a colon, so a text that also
  // ends in the closing brace is longer than the opening, and the length computed below cannot
  // wrap round.
  const bool unscaled = plain.starts_with(kUnscaledOpening) && plain.ends_with(kUnscaledClosing);
  if (unscaled) plain = plain.substr(kUnscaledOpening.size(), plain.size() - kUnscaledOpening.size() - kUnscaledClosing.size());
  auto theta = linear::UnmarshalTheta(plain);
  if (!theta.ok()) {
    // Empty plaintext is what a damaged file or another passphrase gives.
    const std::string message = "model file " + path + " holds no logistic model: " + theta.message();
    console::ErrorShort("restoreFromFile Logisticregression- " + message);
    return core::Error(message);
  }
  return StoredModel{std::move(theta).value(), !unscaled};
}

core::Result<std::optional<StoredTuning>> readParams(const std::string& path) {
  ASSIGN_OR_RETURN(const std::optional<familyio::TuningLine> read, familyio::ReadTuningLine(path));
  if (!read) return std::optional<StoredTuning>();
  const std::vector<double>& values = read->values;
  // Checked before the values are taken by index; numbers after the third are ignored.
  if (values.size() < 3) {
    return core::Error(
        fmt::sprintf("parameter file %s holds %d tuning values, 3 are needed", path, values.size()));
  }
  return std::optional<StoredTuning>(StoredTuning{read->accuracy, values[0], values[1], values[2]});
}

core::Status storeParams(const std::string& path, double mape, const std::string& tuningLine) {
  return familyio::WriteTuningFile(path, mape, tuningLine);
}

}  // namespace logisticregression
