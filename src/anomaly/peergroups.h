// Learning peer groups: the values typical for each field of a stream.
// Numeric fields keep the values that are neither z-score outliers nor too
// far from the centre; string fields keep the words that are common enough.
// Every call works on its own data only (safe to run concurrently); the
// console lines are INFO lines printed whatever the debug setting.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "anomaly/flags.h"

namespace peergroupanalysis {

// Field name to its observed values, and field name to its peer group.
using NumericValues = std::map<std::string, std::vector<double>>;
using StringValues = std::map<std::string, std::vector<std::string>>;

// The numeric peer group of one field: values with a z-score signal are
// dropped, then a kept value joins when its share of the total distance from
// the centre is at most threshold. nullopt (with a console line) when the
// z-score cannot run: lag below 1 or no more values than lag.
std::optional<std::vector<double>> getpeergroupnumber(const std::vector<double>& values, int lag,
                                                      const std::string& topic, double threshold,
                                                      double zthreshold, double influence);

struct Repetition {
  std::map<std::string, int> counts;  // word to number of occurrences
  std::vector<std::string> peers;     // words with 1 - count/total <= threshold
};

// The string peer group of one field from its values joined into one text.
Repetition repetition(const std::string& text, const std::string& topic, double threshold);

// Peer groups of all numeric fields that have training flags (positions 1-4
// of a numeric topic). A field with fewer than 5 values gets an empty group;
// a field without flags, with a flags list too short for a numeric topic, or
// with no more values than its lag gets no entry.
NumericValues pga(const NumericValues& observations, const Flags& flags);

// Peer groups of all string fields that have training flags. A field with
// fewer than 3 values gets an empty group; one without flags gets no entry.
StringValues pgastring(const StringValues& observations, const Flags& flags);

struct PeerGroups {
  NumericValues numeric;
  StringValues strings;
};

// Both kinds of peer groups; a kind without observations or without flags
// stays empty.
PeerGroups Peergroupanalysis(const NumericValues& numeric, const StringValues& strings, const Flags& flags);

}  // namespace peergroupanalysis
