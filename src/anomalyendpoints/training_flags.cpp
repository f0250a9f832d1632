/*
 * Fits training flags to the fields a document really holds and refuses flags that would leave a
 * flagged field without its peer group. FlagsForFields comes first; its result goes to
 * CheckFlagsAgainstFields as matched, next to the unchanged flags. The unchanged flags tell which
 * topics were asked for, while matched finds a field's list by the field's exact name.
 */
#include "anomalyendpoints/training_flags.h"

#include "anomaly/textform.h"

namespace anomalyendpoints {
namespace {

// An exact name wins over the lower-cased one. Only the field is lowered, so field "AMOUNT" finds
// topic "amount" but not topic "Amount". Lookups use flags, not out, so earlier additions cannot
// affect them.
void AddMatches(const peergroupanalysis::Flags& flags, const std::string& field,
                peergroupanalysis::Flags& out) {
  if (flags.count(field)) return;
  auto topic = flags.find(textform::Lower(field));
  if (topic != flags.end()) out[field] = topic->second;
}

// Numeric topics keep the lag at position 2 of their list (see Getflagstraining).
constexpr size_t kNumericFlagsLength = 5;
constexpr size_t kLagPosition = 2;
// Fields with fewer values get an empty peer group without a z-score.
constexpr size_t kMinNumericValues = 5;

// Scans all entries, since a lookup by topic "amount" would miss a field named "Amount".
template <typename Values>
bool HoldsField(const Values& fields, const std::string& topic) {
  for (const auto& entry : fields) {
    if (entry.first == topic || textform::Lower(entry.first) == topic) return true;
  }
  return false;
}

std::string FieldNames(const Observations& observations) {
  std::string names;
  auto add = [&](const std::string& name) { names += (names.empty() ? "" : ", ") + name; };
  for (const auto& entry : observations.numeric) add(entry.first);
  for (const auto& entry : observations.strings) add(entry.first);
  return names.empty() ? "none" : names;
}

}  // namespace

core::Status CheckFlagsAgainstFields(const peergroupanalysis::Flags& flags,
                                     const peergroupanalysis::Flags& matched, const Observations& observations) {
  for (const auto& [topic, list] : flags) {
    if (HoldsField(observations.numeric, topic) || HoldsField(observations.strings, topic)) continue;
    return core::Error("training flags name the field " + topic + ", which the training document does not hold"
                       " (its fields: " + FieldNames(observations) + ")");
  }
  for (const auto& [field, values] : observations.numeric) {
    auto found = matched.find(field);
    // The length test also guards the read at kLagPosition below.
    if (found == matched.end() || found->second.size() < kNumericFlagsLength || values.size() < kMinNumericValues)
      continue;
    // A lag that reads as 0 is refused by the next test together with negative ones.
    const long long lag = textform::IntegerOrZero(found->second[kLagPosition]);
    if (lag < 1) {
      return core::Error("field " + field + " has lag=" + found->second[kLagPosition] +
                         "; the z-score needs a lag of at least 1");
    }
    // The cast relies on lag being at least 1 here, as a negative one would turn into a huge
    // number. With lag=5, five values are refused and six pass.
    if (values.size() <= static_cast<unsigned long long>(lag)) {
      return core::Error("field " + field + " has " + std::to_string(values.size()) +
                         " values, no more than its lag=" + std::to_string(lag) +
                         "; the z-score needs more values than the lag");
    }
  }
  return core::Status::Ok();
}

peergroupanalysis::Flags FlagsForFields(const peergroupanalysis::Flags& flags,
                                        const Observations& observations) {
  peergroupanalysis::Flags out = flags;
  for (const auto& entry : observations.numeric) AddMatches(flags, entry.first, out);
  for (const auto& entry : observations.strings) AddMatches(flags, entry.first, out);
  return out;
}

}  // namespace anomalyendpoints
