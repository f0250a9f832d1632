// The settings file (tarn.env): parsed as text and looked up through the file.
#include "core/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzsupport::AsText(data, size);
  auto settings = settings::ParseSettings(std::string(text));
  const std::string path = fuzzsupport::WriteScratch("tarn.env", text);
  (void)settings::GoDotEnvVariable("MAINPORT", path);
  if (settings.ok() && !settings->empty()) {
    (void)settings::GoDotEnvVariable(settings->begin()->first, path);
  }
  return 0;
}
