// The least-squares model file after opening: comma-separated coefficients.
#include "families/linearregression/coefficient_file.h"
#include "sealed_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::SealScratch("lr", fuzzsupport::AsText(data, size));
  auto coefficients = linearregression::ReadModel(path, fuzzsupport::kPassphrase);
  // Coefficients that load are also applied to two fixed inputs, however many the text held, so a
  // count mismatch reaches the prediction too.
  if (coefficients.ok()) (void)linearregression::PredictWithCoefficients(*coefficients, {1.0, 2.0});
  return 0;
}
