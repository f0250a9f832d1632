// The stream reader's lenient object reading of joined message texts.
#include "fuzz_support.h"
#include "stream/lenient_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto object = streamutils::ReadLenientObject(fuzzsupport::AsText(data, size));
  if (object.ok()) {
    if (!object->is_object()) __builtin_trap();
    (void)object->dump();
  }
  return 0;
}
