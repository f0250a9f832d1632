// The families' parameter files, every reader over the same text: the
// one-line files, the logistic and network tuning files, and the symbolic-
// regression and boosting configuration files.
#include "families/familyio/familyio.h"
#include "families/gradientboost/param_file.h"
#include "families/logisticregression/model_file.h"
#include "families/neuraltarn/model_file.h"
#include "families/symreg/param_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::WriteScratch("model_.param", fuzzsupport::AsText(data, size));
  (void)familyio::ReadParamFile(path);
  (void)logisticregression::readParams(path);
  (void)neuraltarn::readparams(path);
  (void)symreg::readparams("model", fuzzsupport::ScratchDir());
  (void)gradientboost::readparamsGB("model", fuzzsupport::ScratchDir());
  return 0;
}
