// The work of /morayanomalytraintarn once its parameters are parsed: reads a
// training document (the newest message of a topic, or in file mode a file),
// learns the peer groups of its fields with the training flags, produces the
// peer-group record to its topic (stream mode only) and returns the answer.
#pragma once

#include <string>

#include "anomalyendpoints/requests.h"

namespace anomalyendpoints {

inline constexpr char kTrainEndpoint[] = "morayanomalytraintarn";
inline constexpr char kTrainDataEntryAnswer[] =
    "{\"ERROR\":\"TARN must specify produceto,morayconfigfile,companyname.\"}";

// Sets BUSY and returns the answer body: the peer-group record extended by
// "Partition", "Offset" and "TrainingData_Partition", a JSON error text, or
// empty text when the request ended on a failure that has no answer (the
// console tells why). Never throws.
std::string Morayanomalytraintarn(const AnomalyTrainRequest& request);

}  // namespace anomalyendpoints
