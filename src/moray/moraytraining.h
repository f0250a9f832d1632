// /moraytraining after the common opening: trains a model from a MORAY
// training document, read as the newest message(s) of a Kafka topic or, when
// the request names a topic id, from a file, and produces the model's JSON
// description to the output topic. Runs on the request's thread until
// training and producing have finished.
#pragma once

#include <string>

#include "moray/request.h"
#include "moray/starttraining.h"

namespace moraytraining {

// The answer body for request (empty text: the request ends without a body;
// the console tells why). host_header is the request's Host header.
std::string Runmoraytraining(const MoraytrainingRequest& request, const std::string& host_header,
                             const Orchestrators& orchestrators = DefaultOrchestrators());

}  // namespace moraytraining
