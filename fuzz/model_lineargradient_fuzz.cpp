// The gradient-descent model file after opening: {"Theta":[..],"M":[..],"S":[..]}.
#include "families/lineargradient/model_file.h"
#include "sealed_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sealing with the passphrase that ReadModel is given lets the input reach the parser instead of
  // stopping at decryption.
  const std::string path = fuzzsupport::SealScratch("lgd", fuzzsupport::AsText(data, size));
  (void)lineargradient::ReadModel(path, fuzzsupport::kPassphrase);
  return 0;
}
