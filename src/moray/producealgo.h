// Producing the result of a stream training to its output topic.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"

namespace moraytraining {

struct ProducedAlgo {
  core::Status error;
  std::string answer;  // the result JSON extended by "Partition" and "Offset"
};

// Sends result_json with key to topic on cluster (split at commas). On
// success the answer is result_json without its final character followed by
// ,"Partition":<p>,"Offset":<o>}. delay is accepted and changes nothing.
ProducedAlgo morayproducealgo(const std::string& topic, const std::string& result_json,
                              const std::string& cluster, int64_t enabletls, int64_t delay,
                              const std::string& key);

}  // namespace moraytraining
