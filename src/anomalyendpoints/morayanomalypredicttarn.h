// The work of /morayanomalypredicttarn once its parameters are parsed: reads
// a peer-group record (from a topic, or in file mode a file) and the newest
// test document (from the input stream or a file), checks the test values
// against the peers with the prediction flags, produces the risk record to
// its topic (in both modes) and returns the answer.
#pragma once

#include <string>

#include "anomalyendpoints/requests.h"

namespace anomalyendpoints {

inline constexpr char kPredictEndpoint[] = "morayanomalypredicttarn";
inline constexpr char kPredictDataEntryAnswer[] =
    "{\"ERROR\":\"TARN must specify morayconfigfile,companyname.\"}";

// Sets BUSY and returns the answer body: the risk record extended by
// "Partition" and "Offset", a JSON error text, or empty text when the request
// ended on a failure that has no answer (the console tells why). Never throws.
std::string Morayanomalypredicttarn(const AnomalyPredictRequest& request);

}  // namespace anomalyendpoints
