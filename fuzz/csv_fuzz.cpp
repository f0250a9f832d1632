// The CSV training-data loader. Input: first line the dependent variable's
// name, the rest the file.
#include "data/dataset.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzzsupport::SplitInput(fuzzsupport::AsText(data, size), '\n', 2);
  const std::string path = fuzzsupport::WriteScratch("data.csv", parts[1]);
  for (double split : {0.0, 0.7, 1.0}) {
    base::Dataset dataset = base::LoadDataFromCSVCol(path, parts[0], split);
    if (dataset.error.ok() && dataset.XTrain.size() + dataset.XTest.size() != dataset.y.size()) __builtin_trap();
  }
  return 0;
}
