// The flags language of peer-group training and anomaly checks. Input: the
// flags text, read both as training and as prediction flags.
#include "anomaly/flags.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string flags(fuzzsupport::AsText(data, size));
  for (long long topicid : {peergroupanalysis::kNoTopicId, 42LL}) {
    (void)peergroupanalysis::Getflagstraining(flags, topicid);
    (void)peergroupanalysis::Getflags(flags, topicid);
  }
  return 0;
}
