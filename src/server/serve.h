// Serving HTTP or HTTPS with the ten routes until the process dies.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"
#include "server/counter_store.h"
#include "server/https_options.h"

namespace server {

// Listens on host:port over HTTP, one thread per connection; request bodies
// over max_body_bytes are refused. Returns only when serving fails, with the
// error ("listen tcp host:port: ...").
core::Status ServeHttp(CounterStore& store, const std::string& host, int port, uint64_t max_body_bytes);

// Listens on options.addr over TLS 1.3 or newer with the certificate chain and
// key of options; 600-second read and write time-outs. Returns only when the
// certificate cannot be loaded or serving fails, with the error.
core::Status ServeHttps(CounterStore& store, const HttpsOptions& options, uint64_t max_body_bytes);

}  // namespace server
