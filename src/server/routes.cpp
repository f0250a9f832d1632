#include "server/routes.h"

#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "core/console.h"
#include "server/operator_view.h"
#include "server/request_opening.h"

namespace server {
namespace {

using Operation = void (CounterStore::*)(const httplib::Request&, httplib::Response&);

// name is the label Guarded prints on a failure and may differ from the path: /tarnoptimize
// reports as tarnoptimizer.
struct Route {
  const char* path;
  const char* name;
  Operation operation;
};

constexpr Route kRoutes[] = {
    {"/areyoubusy", "areyoubusy", &CounterStore::areyoubusy},
    {"/training", "training", &CounterStore::training},
    {"/vantapredict", "vantapredict", &CounterStore::vantapredict},
    {"/algoinfo", "algoinfo", &CounterStore::algoinfo},
    {"/movetodeploy", "movetodeploy", &CounterStore::movetodeploy},
    {"/getalgokeys", "getalgokeys", &CounterStore::getalgokeys},
    {"/moraytraining", "moraytraining", &CounterStore::moraytraining},
    {"/tarnoptimize", "tarnoptimizer", &CounterStore::tarnoptimizer},
    {"/morayanomalytraintarn", "morayanomalytraintarn", &CounterStore::morayanomalytraintarn},
    {"/morayanomalypredicttarn", "morayanomalypredicttarn", &CounterStore::morayanomalypredicttarn},
    {"/predictrows", "predictrows", &CounterStore::predictrows},
    {"/export", "export", &CounterStore::exportmodel},
    {"/leaderboard", "leaderboard", &CounterStore::leaderboard},
};

// A handler may throw with its answer half built, so its headers, cross-origin ones included, and
// its body are dropped before the 500 is written.
void AnswerFailure(httplib::Response& res) {
  res.headers.clear();
  res.body.clear();
  AnswerError(res, 500, "internal error");
}

void AnswerNotFound(httplib::Response& res) { AnswerError(res, 404, "404 page not found"); }

// A browser asks before a cross-origin request that is not a simple one: an
// OPTIONS request naming the method it means to send. That question is
// answered with the cross-origin headers alone; the endpoint's work waits for
// the request itself. /areyoubusy sets no cross-origin headers and does no
// work, so it answers every method as it stands.
bool IsPreflight(const httplib::Request& req) {
  return req.method == "OPTIONS" && req.has_header("Access-Control-Request-Method") && req.path != "/areyoubusy";
}

void AnswerPreflight(httplib::Response& res) {
  res.status = 200;
  res.body.clear();
  setCors(res);
}

}  // namespace

std::vector<std::string> RoutePaths() {
  std::vector<std::string> paths;
  for (const Route& route : kRoutes) paths.emplace_back(route.path);
  return paths;
}

httplib::Server::Handler Guarded(std::string name, httplib::Server::Handler handler) {
  return [name = std::move(name), handler = std::move(handler)](const httplib::Request& req,
                                                                httplib::Response& res) {
    try {
      handler(req, res);
    } catch (const std::exception& e) {
      console::Error(name + " - unexpected failure: " + e.what());
      AnswerFailure(res);
    } catch (...) {
      console::Error(name + " - unexpected failure");
      AnswerFailure(res);
    }
  };
}

void RegisterRoutes(httplib::Server& server, CounterStore& store) {
  // Routing happens before the library's own method tables, so every method,
  // also one the library does not know, reaches the route; paths match exactly
  // ("/training/" is not "/training").
  auto routes = std::make_shared<std::map<std::string, httplib::Server::Handler>>();
  for (const Route& route : kRoutes) {
    (*routes)[route.path] = Observed(
        route.name, Guarded(route.name, [&store, operation = route.operation](const httplib::Request& req,
                                                                             httplib::Response& res) {
          (store.*operation)(req, res);
        }));
  }
  server.set_pre_routing_handler([routes](const httplib::Request& req, httplib::Response& res) {
    auto route = routes->find(req.path);
    if (route == routes->end()) {
      if (!AnswerOperatorPath(req, res)) AnswerNotFound(res);
    } else if (IsPreflight(req)) {
      AnswerPreflight(res);
    } else {
      route->second(req, res);
    }
    return httplib::Server::HandlerResponse::Handled;
  });
  httplib::Server::HandlerWithResponse not_found = [](const httplib::Request&, httplib::Response& res) {
    if (res.status != 404) return httplib::Server::HandlerResponse::Unhandled;
    AnswerNotFound(res);
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(std::move(not_found));
}

}  // namespace server
