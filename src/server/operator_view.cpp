#include "server/operator_view.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "core/form.h"
#include "core/request_scope.h"
#include "core/training_board.h"
#include "modelfiles/names.h"
#include "opsview/access_token.h"
#include "opsview/console_api.h"
#include "opsview/metrics.h"
#include "opsview/request_log.h"
#include "server/request_opening.h"

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kConsolePrefix = "/console/";
constexpr std::string_view kConsoleApiPrefix = "/console/api/";

std::string_view RawQuery(const httplib::Request& req) {
  size_t mark = req.target.find('?');
  return mark == std::string::npos ? std::string_view() : std::string_view(req.target).substr(mark + 1);
}

// The request's parameters, empty when they do not parse (the endpoint
// itself answers that case).
core::Form ParamsOf(const httplib::Request& req) {
  core::Result<core::Form> form = core::Form::Parse(
      RawQuery(req), req.body, req.body.empty() ? std::string() : req.get_header_value("Content-Type"));
  return form.ok() ? std::move(form).value() : core::Form();
}

// The model key a request is about: its algokey, else the key a training of
// its csvfile gets.
std::string KeyOf(const core::Form& params) {
  std::string key = params.Get("algokey");
  if (key.empty() && !params.Get("csvfile").empty()) key = modelfiles::AlgorithmKey(params.Get("csvfile"));
  return key;
}

bool Admitted(const httplib::Request& req, httplib::Response& res) {
  if (!opsview::TokenRequired()) return true;
  if (opsview::TokenAccepted(req.get_header_value("Authorization"))) return true;
  res.headers.clear();
  AnswerError(res, 401, opsview::kUnauthorizedText);
  res.set_header("WWW-Authenticate", "Bearer");
  // A client on another origin must be able to read that it needs the token.
  setCors(res);
  return false;
}

bool IsPreflight(const httplib::Request& req) {
  return req.method == "OPTIONS" && req.has_header("Access-Control-Request-Method");
}

int StatusOf(const httplib::Response& res) { return res.status < 0 ? 200 : res.status; }

// Ends a training's entry however its handler leaves.
class OnTheBoard {
 public:
  OnTheBoard(uint64_t request, const core::Form& params) : request_(request) {
    core::trainings::Begin(request, params.Get("csvfile"), params.Get("depvar"));
  }
  ~OnTheBoard() { core::trainings::End(request_); }
  OnTheBoard(const OnTheBoard&) = delete;
  OnTheBoard& operator=(const OnTheBoard&) = delete;

 private:
  uint64_t request_;
};

void Finish(int slot, const std::string& name, uint64_t id, const std::string& key,
            const httplib::Response& res, Clock::time_point start) {
  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
  opsview::CountRequest(slot, StatusOf(res), took);
  if (opsview::RequestLogEnabled()) opsview::LogRequest(id, name, key, StatusOf(res), took);
}

void AnswerWith(httplib::Response& res, opsview::ConsoleAnswer answer) {
  res.status = answer.status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::move(answer.body), answer.content_type);
}

}  // namespace

httplib::Server::Handler Observed(std::string name, httplib::Server::Handler handler) {
  const int slot = opsview::EndpointSlot(name);
  const bool open = name == "areyoubusy";
  const bool training = name == "training";
  return [name = std::move(name), handler = std::move(handler), slot, open, training](
             const httplib::Request& req, httplib::Response& res) {
    const Clock::time_point start = Clock::now();
    const uint64_t id = core::request::NextId();
    core::request::InRequest scope(id);
    // Parameters are read a second time only when something here needs them.
    const bool needs_params = training || opsview::RequestLogEnabled();
    const core::Form params = needs_params ? ParamsOf(req) : core::Form();
    const std::string key = opsview::RequestLogEnabled() ? KeyOf(params) : std::string();
    if (open || Admitted(req, res)) {
      if (training) {
        OnTheBoard entry(id, params);
        handler(req, res);
      } else {
        handler(req, res);
      }
    }
    Finish(slot, name, id, key, res, start);
  };
}

bool AnswerOperatorPath(const httplib::Request& req, httplib::Response& res) {
  const std::string_view path = req.path;
  std::string name;
  if (path == "/metrics") {
    name = "metrics";
  } else if (path.substr(0, kConsoleApiPrefix.size()) == kConsoleApiPrefix) {
    name = "console_api";
  } else if (path.substr(0, kConsolePrefix.size()) == kConsolePrefix) {
    name = "console";
  } else {
    // Counted among the others; the caller answers its 404.
    opsview::CountRequest(opsview::EndpointSlot("other"), 404, std::chrono::nanoseconds(0));
    return false;
  }
  const Clock::time_point start = Clock::now();
  const uint64_t id = core::request::NextId();
  const int slot = opsview::EndpointSlot(name);
  // With a token, a client on another origin may read /metrics and the
  // console's JSON as it reads the endpoints: the preflight is answered
  // without the token, the answers carry the cross-origin headers.
  const bool cross_origin = name != "console" && opsview::TokenRequired();
  // The console's own files carry no data; everything else asks for the token.
  if (name == "console") {
    AnswerWith(res, opsview::AnswerConsoleFile(path.substr(kConsolePrefix.size())));
  } else if (cross_origin && IsPreflight(req)) {
    res.status = 200;
    setCors(res);
  } else if (Admitted(req, res)) {
    if (name == "metrics") {
      AnswerWith(res, {200, "text/plain; version=0.0.4; charset=utf-8", opsview::RenderMetrics()});
    } else {
      core::Form params = ParamsOf(req);
      AnswerWith(res, opsview::AnswerConsoleApi(path.substr(kConsoleApiPrefix.size()), params.Get("key")));
    }
    if (cross_origin) setCors(res);
  }
  Finish(slot, name, id, "", res, start);
  return true;
}

}  // namespace server
