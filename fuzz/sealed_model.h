// Model-file readers only take a path to a sealed file: the fuzz input is the
// plaintext, sealed into the scratch folder with a fixed passphrase.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "modelfiles/sealed.h"

namespace fuzzsupport {

inline constexpr char kPassphrase[] = "fuzz passphrase";

inline std::string SealScratch(const std::string& name, std::string_view plaintext) {
  const std::string path = ScratchDir() + "/" + name;
  if (!modelfiles::EncryptFile(path, std::string(plaintext), kPassphrase).ok()) std::abort();
  return path;
}

}  // namespace fuzzsupport
