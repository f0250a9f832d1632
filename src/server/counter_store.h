// CounterStore: the object whose operations are the endpoints. One
// instance serves every request thread; it keeps no per-request state, and
// the endpoints share only the process-wide settings of core/globals.h.
//
// Each handler lives in its own file under handlers/ and starts with
// OpenRequest (request_opening.h); the routes wrap every handler in a guard
// that turns an unexpected exception into an ERROR line (routes.h).
#pragma once

#include <httplib.h>

#include <string>

namespace server {

class CounterStore {
 public:
  // command_word: the first argument after the program name when there is one,
  // else the program's path; /areyoubusy answers its last path element.
  explicit CounterStore(std::string command_word) : command_word_(std::move(command_word)) {}

  void areyoubusy(const httplib::Request& req, httplib::Response& res);
  void training(const httplib::Request& req, httplib::Response& res);
  void vantapredict(const httplib::Request& req, httplib::Response& res);
  void algoinfo(const httplib::Request& req, httplib::Response& res);
  void movetodeploy(const httplib::Request& req, httplib::Response& res);
  void getalgokeys(const httplib::Request& req, httplib::Response& res);
  void moraytraining(const httplib::Request& req, httplib::Response& res);
  void tarnoptimizer(const httplib::Request& req, httplib::Response& res);
  void morayanomalytraintarn(const httplib::Request& req, httplib::Response& res);
  void morayanomalypredicttarn(const httplib::Request& req, httplib::Response& res);
  void predictrows(const httplib::Request& req, httplib::Response& res);
  void exportmodel(const httplib::Request& req, httplib::Response& res);
  void leaderboard(const httplib::Request& req, httplib::Response& res);

 private:
  std::string command_word_;
};

}  // namespace server
