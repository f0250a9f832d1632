// The HTTPS options addr, certfile and keyfile, read in single-dash form
// ("-addr :9443", "-addr=:9443", "--addr :9443") from the words after the
// program name; reading stops at the first word that is not an option.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server {

struct HttpsOptions {
  std::string addr;                         // the command line's host and port by default
  std::string certfile = "client.cer.pem";  // certificate chain, PEM
  std::string keyfile = "client.key.pem";   // private key, PEM
};

struct HttpsOptionsOutcome {
  HttpsOptions options;
  // Set when the process must end instead of serving: 2 for an unknown or
  // malformed option, 0 for a request for help; message then holds the text
  // for standard error (the problem, if any, and the options with their usage).
  std::optional<int> exit_status;
  std::string message;
  size_t consumed = 0;      // leading words read as options (with their values and a closing "--")
  bool addr_given = false;  // -addr was among them
};

// default_addr is the listening address when -addr is not given.
HttpsOptionsOutcome ParseHttpsOptions(const std::vector<std::string>& words, const std::string& default_addr,
                                      const std::string& program);

}  // namespace server
