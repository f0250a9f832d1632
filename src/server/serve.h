// Serving HTTP or HTTPS with the ten routes until the process dies.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "core/status.h"
#include "server/counter_store.h"
#include "server/https_options.h"

namespace server {

// What a connection may hold and take.
struct ConnectionLimits {
  uint64_t max_body_bytes = 10 * 1024 * 1024;  // larger request bodies are refused (413)
  time_t head_seconds = 10;                    // a head not complete this long after its first byte: 408
  size_t max_connections = 16384;              // connections beyond these open ones are refused (503)
};

class FrontDoorServer;

// A server whose listening socket is bound before anything is printed, so
// that the banner can name the port the system chose for port 0. When it
// could not be set up (the certificate, the address, the bind), status() says
// why and Serve() returns that at once.
class BoundServer {
 public:
  ~BoundServer();
  BoundServer(const BoundServer&) = delete;
  BoundServer& operator=(const BoundServer&) = delete;

  const core::Status& status() const { return status_; }
  // The port listened on once bound; until then the port asked for.
  int port() const { return port_; }
  // Serves until serving fails; returns the error ("listen tcp host:port: ...").
  core::Status Serve();

 private:
  friend std::unique_ptr<BoundServer> BindHttp(CounterStore&, const std::string&, int, const ConnectionLimits&);
  friend std::unique_ptr<BoundServer> BindHttps(CounterStore&, const HttpsOptions&, const ConnectionLimits&);
  BoundServer() = default;

  std::unique_ptr<FrontDoorServer> server_;
  core::Status status_;
  int port_ = 0;
  std::string where_;  // "listen tcp host:port", for the error texts
};

// Binds host:port for HTTP, one thread per connection, within limits.
std::unique_ptr<BoundServer> BindHttp(CounterStore& store, const std::string& host, int port,
                                      const ConnectionLimits& limits);

// Loads the certificate chain and key of options and binds options.addr for
// TLS 1.3 or newer, with 600-second read and write time-outs, within limits. An empty host in
// the address listens on every interface.
std::unique_ptr<BoundServer> BindHttps(CounterStore& store, const HttpsOptions& options,
                                       const ConnectionLimits& limits);

}  // namespace server
