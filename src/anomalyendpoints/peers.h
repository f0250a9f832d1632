// Reading peer groups back from a peer-group record.
#pragma once

#include <string_view>

#include "anomaly/flags.h"
#include "anomaly/peergroups.h"
#include "core/status.h"

namespace anomalyendpoints {

struct JsonPeers {
  core::Status err;  // always ok: what cannot be read gives empty peer lists
  peergroupanalysis::StringValues strings;
  peergroupanalysis::NumericValues numeric;
};

// For each prediction-flags topic of type "numeric" (any case) the array at
// numericstreams.<topic> as reals, for each of type "string" the array at
// stringstreams.<topic> as texts. The topic name is one literal member name
// (a "." or "#" in it has no path meaning). A topic without an array gets an
// empty list. Prints the debug line "parsejsonpeers".
JsonPeers parsejsonpeers(std::string_view record, const peergroupanalysis::Flags& flags);

}  // namespace anomalyendpoints
