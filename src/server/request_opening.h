// The opening every endpoint but /areyoubusy shares, and the way endpoints
// write their answers.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/form.h"
#include "core/status.h"

namespace server {

// Binds named request parameters to the fields of a request record. An absent
// or empty value keeps the field's default; the first integer that does not
// convert is kept as the error.
class Params {
 public:
  explicit Params(const core::Form& form) : form_(form) {}
  Params& Text(const char* name, std::string& field);
  // A path on this machine: as Text, and when TARNDATAROOT is set a path
  // outside it is the error (and an ERROR line).
  Params& Path(const char* name, std::string& field);
  Params& Int(const char* name, int64_t& field);
  Params& Int(const char* name, int& field);
  const core::Status& status() const { return status_; }

 private:
  const core::Form& form_;
  core::Status status_;
};

enum class Opening {
  kOk,         // parameters bound; the handler goes on
  kBadForm,    // answered 400 with the parser's error text
  kBadParams,  // answered 400 with the conversion's error text
};

enum class RequestDump { kNo, kYes };

// Prints "INFO [name]" (unless MORAYDEBUG is "0"), optionally followed by a
// one-line dump of the request; parses the query and a form-encoded body;
// sets the cross-origin headers; binds the parameters through bind.
Opening OpenRequest(const httplib::Request& req, httplib::Response& res, std::string_view name,
                    const std::function<void(Params&)>& bind, RequestDump dump = RequestDump::kNo);

// OpenRequest for an endpoint whose body is data, not a form: the parameters
// come from the query alone.
Opening OpenQueryRequest(const httplib::Request& req, httplib::Response& res, std::string_view name,
                         const std::function<void(Params&)>& bind);

// Sets the four cross-origin headers, replacing earlier values. With an access
// token configured, the allowed headers name Authorization as well.
void setCors(httplib::Response& res);

// Status 200 with the text unchanged (plain text, as clients see it).
void Answer(httplib::Response& res, std::string text);
// An error answer: status, the text and a line end.
void AnswerError(httplib::Response& res, int status, const std::string& text);

// "Method:GET URL:/x?y Proto:HTTP/1.1 Header:map[...] ..." on one line.
std::string DumpRequest(const httplib::Request& req);

}  // namespace server
