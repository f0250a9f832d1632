// Serving HTTP or HTTPS with the ten routes until the process dies.
#pragma once

#include <cstdint>
#include <ctime>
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

// Listens on host:port over HTTP, one thread per connection, within limits.
// Returns only when serving fails, with the error ("listen tcp host:port: ...").
core::Status ServeHttp(CounterStore& store, const std::string& host, int port, const ConnectionLimits& limits);

// Listens on options.addr over TLS 1.3 or newer with the certificate chain and
// key of options; 600-second read and write time-outs. Returns only when the
// certificate cannot be loaded or serving fails, with the error.
core::Status ServeHttps(CounterStore& store, const HttpsOptions& options, const ConnectionLimits& limits);

}  // namespace server
