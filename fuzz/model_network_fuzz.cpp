// The network model file after opening: the network's dump as JSON.
#include "families/neuraltarn/model_file.h"
#include "nn/cortex/dump.h"
#include "sealed_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzsupport::AsText(data, size);
  (void)cortex::Unmarshal(text);
  const std::string path = fuzzsupport::SealScratch("nn", text);
  (void)neuraltarn::readModel(path, fuzzsupport::kPassphrase);
  return 0;
}
