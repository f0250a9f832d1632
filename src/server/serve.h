// Serving HTTP or HTTPS with the ten routes until the process dies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/status.h"
#include "server/counter_store.h"
#include "server/https_options.h"

namespace server {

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
  friend std::unique_ptr<BoundServer> BindHttp(CounterStore&, const std::string&, int, uint64_t);
  friend std::unique_ptr<BoundServer> BindHttps(CounterStore&, const HttpsOptions&, uint64_t);
  BoundServer() = default;

  std::unique_ptr<FrontDoorServer> server_;
  core::Status status_;
  int port_ = 0;
  std::string where_;  // "listen tcp host:port", for the error texts
};

// Binds host:port for HTTP, one thread per connection; request bodies over
// max_body_bytes are refused. No time limits.
std::unique_ptr<BoundServer> BindHttp(CounterStore& store, const std::string& host, int port,
                                      uint64_t max_body_bytes);

// Loads the certificate chain and key of options and binds options.addr for
// TLS 1.3 or newer, with 600-second read and write time-outs. An empty host in
// the address listens on every interface.
std::unique_ptr<BoundServer> BindHttps(CounterStore& store, const HttpsOptions& options,
                                       uint64_t max_body_bytes);

}  // namespace server
