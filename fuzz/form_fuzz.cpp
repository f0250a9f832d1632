// Request parameters: the query string, a form-encoded body and its content
// type, as the server hands them over. Input: "query\nbody\ncontent-type".
#include "core/form.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzzsupport::SplitInput(fuzzsupport::AsText(data, size), '\n', 3);
  (void)core::QueryUnescape(parts[0]);
  auto form = core::Form::Parse(parts[0], parts[1], parts[2]);
  if (!form.ok()) return 0;
  for (const auto& [name, value] : form->pairs()) {
    (void)form->Get(name);
    (void)form->GetString(name, "fallback");
    (void)form->GetInt(name, 7);
  }
  return 0;
}
