// Dotted-path reading of JSON documents. Input: first line the path, the rest
// the document.
#include "core/jsonpath.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzzsupport::SplitInput(fuzzsupport::AsText(data, size), '\n', 2);
  const std::string& path = parts[0];
  (void)core::jsonpath::GetText(parts[1], path);
  auto document = core::jsonpath::ParseLenient(parts[1]);
  if (!document.ok()) return 0;
  (void)core::jsonpath::Get(*document, path);
  (void)core::jsonpath::Get(*document, core::jsonpath::Escape(path));
  (void)core::jsonpath::SetNumber(*document, path, 1.5);
  return 0;
}
