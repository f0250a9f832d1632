#include "server/request_opening.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/data_root.h"
#include "opsview/access_token.h"

namespace server {
namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";

std::string_view RawQuery(const httplib::Request& req) {
  size_t mark = req.target.find('?');
  return mark == std::string::npos ? std::string_view() : std::string_view(req.target).substr(mark + 1);
}

void SetHeader(httplib::Response& res, const std::string& key, const std::string& value) {
  res.headers.erase(key);
  res.set_header(key, value);
}

// Credentials never reach the console, also not in request dumps.
bool IsCredentialHeader(std::string key) {
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key == "authorization" || key == "proxy-authorization" || key == "cookie";
}

// The library files the connection's addresses among the headers.
bool IsConnectionDetail(const std::string& key) {
  return key == "LOCAL_ADDR" || key == "LOCAL_PORT" || key == "REMOTE_ADDR" || key == "REMOTE_PORT";
}

}  // namespace

Params& Params::Text(const char* name, std::string& field) {
  const std::string* value = form_.First(name);
  if (value != nullptr && !value->empty()) field = *value;
  return *this;
}

Params& Params::Path(const char* name, std::string& field) {
  const std::string* value = form_.First(name);
  if (value == nullptr || value->empty()) return *this;
  field = *value;
  if (core::Status inside = core::CheckInsideDataRoot(name, *value); !inside.ok() && status_.ok()) {
    console::Error(inside.message());
    status_ = inside;
  }
  return *this;
}

Params& Params::Int(const char* name, int64_t& field) {
  core::Result<int64_t> value = form_.GetInt(name, field);
  if (value.ok()) {
    field = *value;
  } else if (status_.ok()) {
    status_ = value.status();
  }
  return *this;
}

Params& Params::Int(const char* name, int& field) {
  int64_t wide = field;
  Int(name, wide);
  // Narrow fields hold switches, modes and small counts: a value beyond their
  // range acts as the nearest one they can hold, never as an error.
  field = static_cast<int>(std::clamp<int64_t>(wide, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  return *this;
}

namespace {

// Parses the query and body (a form when content_type says so), sets the
// cross-origin headers and binds the parameters.
Opening BindParameters(const httplib::Request& req, httplib::Response& res, std::string_view body,
                       const std::string& content_type, const std::function<void(Params&)>& bind) {
  core::Result<core::Form> form = core::Form::Parse(RawQuery(req), body, content_type);
  if (!form.ok()) {
    AnswerError(res, 400, form.message());
    return Opening::kBadForm;
  }
  setCors(res);
  Params params(*form);
  bind(params);
  if (!params.status().ok()) {
    AnswerError(res, 400, params.status().message());
    return Opening::kBadParams;
  }
  return Opening::kOk;
}

}  // namespace

Opening OpenRequest(const httplib::Request& req, httplib::Response& res, std::string_view name,
                    const std::function<void(Params&)>& bind, RequestDump dump) {
  console::RequestInfo(name);
  if (dump == RequestDump::kYes && console::RequestLinesEnabled())
    console::PrintLine("HTTP Request:  " + DumpRequest(req));
  // Only a body's type matters; a request without one skips the lookup.
  const std::string content_type = req.body.empty() ? std::string() : req.get_header_value("Content-Type");
  return BindParameters(req, res, req.body, content_type, bind);
}

Opening OpenQueryRequest(const httplib::Request& req, httplib::Response& res, std::string_view name,
                         const std::function<void(Params&)>& bind) {
  console::RequestInfo(name);
  return BindParameters(req, res, std::string_view(), std::string(), bind);
}

namespace {

constexpr char kAllowedHeaders[] =
    "Access-Control-Allow-Headers, Access-Control-Allow-Origin,Accept, X-Requested-With, Content-Type, "
    "Access-Control-Request-Method, Access-Control-Request-Headers";

httplib::Headers CorsHeaders(bool token) {
  return {
      {"Access-Control-Allow-Credentials", "true"},
      // A browser sends the access token from another origin only when the
      // preflight's answer names Authorization.
      {"Access-Control-Allow-Headers", std::string(kAllowedHeaders) + (token ? ", Authorization" : "")},
      {"Access-Control-Allow-Methods", "GET,HEAD,OPTIONS,POST,PUT"},
      {"Access-Control-Allow-Origin", "*"},
  };
}

}  // namespace

void setCors(httplib::Response& res) {
  // Built once: these texts are the same on every answer and hold no line ends.
  static const httplib::Headers kCors = CorsHeaders(opsview::TokenRequired());
  // An answer without headers yet takes a copy of the whole set: copying the
  // tree compares no names, where each insertion would compare its name,
  // case-blind, with names that share their first 21 characters.
  if (res.headers.empty()) {
    res.headers = kCors;
    return;
  }
  for (const auto& [key, value] : kCors) {
    res.headers.erase(key);
    res.headers.emplace(key, value);
  }
}

void Answer(httplib::Response& res, std::string text) {
  res.status = 200;
  if (text.empty()) {
    res.body.clear();
    return;
  }
  // What set_content does, without copying the text: the body, and the one
  // Content-Type in place of any earlier one. The type holds no line end.
  res.body = std::move(text);
  res.headers.erase("Content-Type");
  res.headers.emplace("Content-Type", kPlainText);
}

void AnswerError(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  SetHeader(res, "X-Content-Type-Options", "nosniff");
  res.set_content(text + "\n", kPlainText);
}

std::string DumpRequest(const httplib::Request& req) {
  std::string headers;
  for (const auto& [key, value] : req.headers) {
    if (IsConnectionDetail(key)) continue;
    if (!headers.empty()) headers += ' ';
    headers += key + ":[" + (IsCredentialHeader(key) ? std::string("REDACTED") : value) + "]";
  }
  return "{Method:" + req.method + " URL:" + req.target + " Proto:" + req.version + " Header:map[" + headers +
         "] ContentLength:" + std::to_string(req.body.size()) + " Host:" + req.get_header_value("Host") +
         " RemoteAddr:" + req.remote_addr + ":" + std::to_string(req.remote_port) +
         " RequestURI:" + req.target + "}";
}

}  // namespace server
