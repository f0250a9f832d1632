/*
 * Takes a booster to and from disk in two steps each way, text form and sealed file; an error in
 * the first step is returned before the second runs.
 */
#include "families/boostedtrees/model_file.h"

#include "modelfiles/sealed.h"

namespace boostedtrees {

core::Status WriteModel(const std::string& path, const Booster& model, const std::string& passphrase) {
  auto json = model.Serialize();
  if (!json.ok()) return json.status();
  return modelfiles::EncryptFile(path, *json, passphrase);
}

core::Result<Booster> ReadModel(const std::string& path, const std::string& passphrase) {
  auto plain = modelfiles::DecryptFile(path, passphrase);
  if (!plain.ok()) return plain.status();
  return Booster::Load(*plain);
}

}  // namespace boostedtrees
