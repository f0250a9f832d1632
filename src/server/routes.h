// The route table: exact paths, each accepting any method, bound to one
// CounterStore, each observed by the operator's view (operator_view.h), which
// also answers /metrics and /console/; every other path answers 404
// "404 page not found".
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "server/counter_store.h"

namespace server {

// Registers the routes in their fixed order and the not-found answer.
// store must outlive server.
void RegisterRoutes(httplib::Server& server, CounterStore& store);

// The paths of the routes in their fixed order.
std::vector<std::string> RoutePaths();

// Wraps a handler in the outer guard: an exception escaping it is printed as
// "ERROR [name - unexpected failure: <what>]" and answered with status 500;
// only that request ends, the process keeps serving.
httplib::Server::Handler Guarded(std::string name, httplib::Server::Handler handler);

}  // namespace server
