// The MORAY training document: its quoted-literal file form, the variable
// objects of its TrainingData texts and the CSV text built from them.
#include "fuzz_support.h"
#include "moray/parsejson.h"
#include "stream/quoted_literal.h"

namespace {
void ReadDocument(std::string_view text) {
  const auto variables = moraytraining::ReadVariables(text);
  (void)moraytraining::BuildTrainingCsv(variables, "01/02/2026");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzsupport::AsText(data, size);
  ReadDocument(text);
  if (auto unquoted = streamutils::DecodeQuotedLiteral(text)) ReadDocument(*unquoted);
  return 0;
}
