// The anomaly endpoints' documents: the quoted-literal file form, the field
// data of the document and its split into numeric and string fields.
#include "anomalyendpoints/fielddata.h"
#include "fuzz_support.h"
#include "stream/quoted_literal.h"

namespace {
void ReadDocument(std::string_view text) {
  const anomalyendpoints::FieldData fields = anomalyendpoints::parseanomalyjson(text, "fuzz");
  (void)anomalyendpoints::checkanomalymap(fields.fields);
  (void)anomalyendpoints::VariableObjects(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzsupport::AsText(data, size);
  ReadDocument(text);
  if (auto unquoted = streamutils::DecodeQuotedLiteral(text)) ReadDocument(*unquoted);
  return 0;
}
