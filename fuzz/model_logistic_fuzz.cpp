// The logistic model file after opening: the θ array.
#include "families/logisticregression/model_file.h"
#include "sealed_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::SealScratch("logistic", fuzzsupport::AsText(data, size));
  (void)logisticregression::restoreFromFile(path, fuzzsupport::kPassphrase);
  return 0;
}
