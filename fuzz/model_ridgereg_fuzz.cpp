// The ridge model file after opening: {"rows":n,"data":[...]}.
#include "families/ridgereg/model_file.h"
#include "families/ridgereg/vector_json.h"
#include "sealed_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzsupport::AsText(data, size);
  (void)ridgereg::UnmarshalText(std::string(text));
  // The same bytes went straight to the parser above; sealing them now takes them through the file
  // reader as well, so both entries see each input.
  const std::string path = fuzzsupport::SealScratch("rdg", text);
  (void)ridgereg::ReadModel(path, fuzzsupport::kPassphrase);
  return 0;
}
