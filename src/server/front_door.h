// The HTTP server with our own front door: each connection's requests are read
// by us up to the end of the head, the body is read only when Content-Length
// or the chunked coding announces one and only up to a cap, and every method
// reaches the routes. The HTTP library then parses the head and routes and
// writes the answer.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace modelfiles {
class FolderWatch;
}

namespace server {

class Connection;

// Requests larger than this in their head are answered 431.
inline constexpr size_t kMaxRequestHeadBytes = 64 * 1024;
// The body cap when no other is set.
inline constexpr uint64_t kDefaultMaxRequestBody = 10 * 1024 * 1024;
// Seconds from a request's first byte to the end of its head when no other
// limit is set; a head not complete by then is answered 408.
inline constexpr time_t kDefaultHeadSeconds = 10;

class FrontDoorServer : public httplib::Server {
 public:
  // tls: the TLS context for HTTPS (owned from here on), or null for HTTP.
  // notices: the change notices of the model files, looked at by the poll
  // that waits for each request (modelfiles::PolledLook), or null.
  FrontDoorServer(uint64_t max_body_bytes, SSL_CTX* tls = nullptr, modelfiles::FolderWatch* notices = nullptr,
                  time_t head_seconds = kDefaultHeadSeconds);
  ~FrontDoorServer() override;

  // Binds and listens with the system's largest backlog, so that a burst of
  // connections waits in the kernel instead of being refused or retried.
  bool BindToPort(const std::string& host, int port);
  // The port the socket is bound to (the system's choice when 0 was asked), or
  // -1 before binding.
  int BoundPort() const;

 private:
  bool process_and_close_socket(socket_t sock) override;

  enum class After { kKeepOpen, kClose };
  After ServeOneRequest(Connection& connection, bool last_on_connection);
  void Refuse(Connection& connection, int status, const std::string& text);

  // Answers a connection that no thread serves (ThreadPerConnection refused
  // it) with 503 without waiting for the client, and closes it.
  void RefuseUnserved(socket_t sock, const char* why);

  uint64_t max_body_bytes_;
  time_t head_seconds_;
  SSL_CTX* tls_;
  modelfiles::FolderWatch* notices_;
};

}  // namespace server
