// The operator's view of the service, beside the ten endpoints: every request
// gets a number, is counted for /metrics and, when asked for, logged in one
// line; with TARNTOKEN set, requests must present the token. The paths
// /metrics and /console/ (the web console and its JSON under /console/api/)
// are answered here.
#pragma once

#include <httplib.h>

#include <string>

namespace server {

// Wraps the handler of the endpoint called name (its console name, such as
// "training"): numbers the request for its thread, checks the access token
// (not for /areyoubusy), enters a /training on the board of running
// trainings, counts the answer and writes its request line.
httplib::Server::Handler Observed(std::string name, httplib::Server::Handler handler);

// Answers /metrics and the paths below /console/; false (nothing answered,
// the request counted as a 404 of "other") for any other path.
bool AnswerOperatorPath(const httplib::Request& req, httplib::Response& res);

}  // namespace server
