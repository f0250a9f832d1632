// The symbolic-regression model file after opening: the envelope
// {"flavor":...,"model":...} holding a formula program or a boosting model.
#include "families/symreg/model_file.h"
#include "sealed_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::SealScratch("symreg", fuzzsupport::AsText(data, size));
  auto model = symreg::readModel(path, fuzzsupport::kPassphrase);
  if (model.ok() && model->Model) {
    const symreg::op::Matrix x = {{1.0, 2.0}, {3.0, 4.0}};
    (void)model->Model->Predict(x, false);
  }
  return 0;
}
