// Matching training flags to the fields of a training document.
#pragma once

#include "anomaly/flags.h"
#include "anomalyendpoints/fielddata.h"
#include "core/status.h"

namespace anomalyendpoints {

// Training flags name their topics in lower case, while the peer-group
// analysis finds a field's flags by the field's exact name; a field such as
// "Amount" would never get a peer group. The result holds the flags as they
// are plus, for every observed field without a topic of its exact name, the
// flags of the topic that is its lower-cased name, under the field's own name
// (so its peer group keeps the name the prediction flags and test data use).
peergroupanalysis::Flags FlagsForFields(const peergroupanalysis::Flags& flags,
                                        const Observations& observations);

// Whether the training flags can give every flagged field a peer group; a
// training that cannot would produce a record without it and so displace a
// good one. Refused, with the reason: a topic that names no field of the
// document (by its exact or lower-cased name), and a numeric field of at
// least 5 values (fewer get an empty group by rule) whose z-score cannot run:
// a lag below 1, or no more values than the lag. matched is the result of
// FlagsForFields for the same observations.
core::Status CheckFlagsAgainstFields(const peergroupanalysis::Flags& flags,
                                     const peergroupanalysis::Flags& matched, const Observations& observations);

}  // namespace anomalyendpoints
