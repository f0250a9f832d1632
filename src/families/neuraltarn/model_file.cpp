/*
 * Saves and restores the network family's files: the sealed network dump and the plain-text tuning
 * line. writeProgram and readModel are counterparts around the network's JSON form, and readparams
 * checks what storeparams wrote before its values steer a new search. Failures of the model file
 * are printed here with their detail.
 */
#include "families/neuraltarn/model_file.h"

#include <fmt/printf.h>

#include <cmath>
#include <string_view>

#include "core/console.h"
#include "core/files.h"
#include "core/numtext.h"
#include "families/familyio/familyio.h"
#include "modelfiles/sealed.h"
#include "nn/cortex/dump.h"

namespace neuraltarn {
core::Status writeProgram(const std::string& path, const cortex::Neural& net, const std::string& passphrase) {
  console::Info("writeProgram neuraltarn");
  auto text = net.Marshal();
  if (!text.ok()) {
    console::Error("writeProgram neuraltarn - " + text.message());
    return text.status();
  }
  // The detail goes to the console, while the caller receives a fixed text.
  if (core::Status sealed = modelfiles::EncryptFile(path, *text, passphrase); !sealed.ok()) {
    console::Error("writeProgram neuraltarn - " + sealed.message());
    return core::Error("Error: encrypting - nn");
  }
  return core::Status::Ok();
}

core::Result<cortex::Neural> readModel(const std::string& path, const std::string& passphrase) {
  auto text = modelfiles::DecryptFile(path, passphrase);
  if (!text.ok()) {
    console::Error("readModel neuraltarn - " + text.message());
    return text.status();
  }
  auto net = cortex::Unmarshal(*text);
  if (!net.ok()) {
    // Empty plaintext is what a damaged file or another passphrase gives.
    const std::string message = "model file " + path + " holds no network: " + net.message();
    console::Error("readModel neuraltarn - " + message);
    return core::Error(message);
  }
  return net;
}

core::Result<std::optional<StoredTuning>> readparams(const std::string& path) {
  ASSIGN_OR_RETURN(std::optional<familyio::TuningLine> read, familyio::ReadTuningLine(path));
  if (!read) return std::optional<StoredTuning>();
  // The accuracy is copied and the list of values moved, so read must not be used for its values
  // afterwards.
  StoredTuning stored{read->accuracy, std::move(read->values)};
  // Guards the access to values[5] below and the positions 0 to 5 that the training reads.
  if (stored.values.size() < 6) {
    return core::Error(
        fmt::sprintf("parameter file %s holds %d tuning values, 6 are needed", path, stored.values.size()));
  }
  const double hidden = stored.values[5];
  // Written as a negated range so that NaN is refused too, because its comparisons are false. The
  // limits also ensure that the later conversion to int is in range.
  if (!(hidden >= 1 && hidden <= kMaxHidden)) {
    return core::Error(fmt::sprintf("parameter file %s: hidden-layer size %s is not from 1 to %d", path,
                                    core::FormatV(hidden), kMaxHidden));
  }
  return std::optional<StoredTuning>(std::move(stored));
}

core::Status storeparams(const std::string& path, double mape, const std::string& tuningLine) {
  console::Info("storeparams ");
  return familyio::WriteTuningFile(path, mape, tuningLine);
}

}  // namespace neuraltarn
