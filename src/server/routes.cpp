#include "server/routes.h"

#include <exception>
#include <utility>

#include "core/console.h"
#include "server/request_opening.h"

namespace server {
namespace {

using Operation = void (CounterStore::*)(const httplib::Request&, httplib::Response&);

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
};

void AnswerFailure(httplib::Response& res) {
  res.headers.clear();
  res.body.clear();
  AnswerError(res, 500, "internal error");
}

}  // namespace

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
  for (const Route& route : kRoutes) {
    // The paths hold no regular-expression characters, so each pattern matches
    // exactly its own path ("/training/" does not match "/training").
    httplib::Server::Handler handler =
        Guarded(route.name, [&store, operation = route.operation](const httplib::Request& req,
                                                                  httplib::Response& res) {
          (store.*operation)(req, res);
        });
    server.Get(route.path, handler);  // also serves HEAD
    server.Post(route.path, handler);
    server.Put(route.path, handler);
    server.Patch(route.path, handler);
    server.Delete(route.path, handler);
    server.Options(route.path, handler);
  }
  httplib::Server::HandlerWithResponse not_found = [](const httplib::Request&, httplib::Response& res) {
    if (res.status != 404) return httplib::Server::HandlerResponse::Unhandled;
    AnswerError(res, 404, "404 page not found");
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(std::move(not_found));
}

}  // namespace server
