/*
 * Copies the flags, then walks the observed numeric and string fields and adds the lower-cased
 * topic's flags where no exact name exists.
 */
#include "anomalyendpoints/training_flags.h"

#include "anomaly/textform.h"

namespace anomalyendpoints {
namespace {

void AddMatches(const peergroupanalysis::Flags& flags, const std::string& field,
                peergroupanalysis::Flags& out) {
  if (flags.count(field)) return;
  // Lookups read flags while additions go to out, so an added entry cannot influence the match of
  // a later field.
  auto topic = flags.find(textform::Lower(field));
  if (topic != flags.end()) out[field] = topic->second;
}

}  // namespace

peergroupanalysis::Flags FlagsForFields(const peergroupanalysis::Flags& flags,
                                        const Observations& observations) {
  peergroupanalysis::Flags out = flags;
  for (const auto& entry : observations.numeric) AddMatches(flags, entry.first, out);
  for (const auto& entry : observations.strings) AddMatches(flags, entry.first, out);
  return out;
}

}  // namespace anomalyendpoints
