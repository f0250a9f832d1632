// Matching training flags to the fields of a training document.
#pragma once

#include "anomaly/flags.h"
#include "anomalyendpoints/fielddata.h"

namespace anomalyendpoints {

// Training flags name their topics in lower case, while the peer-group
// analysis finds a field's flags by the field's exact name; a field such as
// "Amount" would never get a peer group. The result holds the flags as they
// are plus, for every observed field without a topic of its exact name, the
// flags of the topic that is its lower-cased name, under the field's own name
// (so its peer group keeps the name the prediction flags and test data use).
peergroupanalysis::Flags FlagsForFields(const peergroupanalysis::Flags& flags,
                                        const Observations& observations);

}  // namespace anomalyendpoints
