#include "server/serve.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <charconv>
#include <limits>

#include "core/files.h"
#include "core/syserror.h"
#include "modelfiles/folder_watch.h"
#include "server/front_door.h"
#include "server/network.h"
#include "server/routes.h"
#include "server/thread_per_connection.h"

namespace server {
namespace {

constexpr time_t kHttpsTimeoutSeconds = 600;
// HTTP mode sets no time limits; the library needs a finite value, and a day
// per read or write stands for none.
constexpr time_t kHttpTimeoutSeconds = 24 * 3600;
// An idle keep-alive connection is closed after this long.
constexpr time_t kKeepAliveIdleSeconds = 600;
// IPv6 wildcard; the library opens it for IPv4 clients as well.
constexpr const char* kAllInterfaces = "::";

void Configure(httplib::Server& server, CounterStore& store, time_t timeout_seconds, size_t max_connections) {
  server.new_task_queue = [max_connections] { return new ThreadPerConnection(max_connections); };
  // Address reuse only: the library's default also shares the port with any
  // other process (SO_REUSEPORT), so a second service on a taken port would
  // split the requests instead of failing.
  server.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Headers and body go out in separate writes; without this, delayed
  // acknowledgements hold each keep-alive answer back by tens of milliseconds.
  server.set_tcp_nodelay(true);
  server.set_read_timeout(timeout_seconds, 0);
  server.set_write_timeout(timeout_seconds, 0);
  server.set_keep_alive_timeout(kKeepAliveIdleSeconds);
  server.set_keep_alive_max_count(std::numeric_limits<int>::max());
  RegisterRoutes(server, store);
}

// Binds server to host:port; the error names the address asked for.
core::Status Bind(FrontDoorServer& server, const std::string& host, int port, const std::string& where) {
  if (port < 0 || port > 65535) return core::Error(where + ": invalid port " + std::to_string(port));
  core::Result<std::string> address = ListenAddress(host);
  if (!address.ok()) return core::Error(where + ": " + address.message());
  errno = 0;
  if (!server.BindToPort(address->empty() ? kAllInterfaces : *address, port)) {
    int err = errno;
    return core::Error(where + ": bind: " + (err != 0 ? core::ErrnoReason(err) : "cannot listen"));
  }
  return core::Status::Ok();
}

std::string OpenSslErrorText() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// TLS 1.3 at least, the server's cipher order, the certificate chain and key.
bool SetUpTls(SSL_CTX& ctx, const HttpsOptions& options, std::string& error) {
  SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_set_min_proto_version(&ctx, TLS1_3_VERSION) != 1) {
    error = "tls: cannot require TLS 1.3: " + OpenSslErrorText();
    return false;
  }
  if (SSL_CTX_use_certificate_chain_file(&ctx, options.certfile.c_str()) != 1) {
    error = "tls: failed to load certificate " + options.certfile + ": " + OpenSslErrorText();
    return false;
  }
  if (SSL_CTX_use_PrivateKey_file(&ctx, options.keyfile.c_str(), SSL_FILETYPE_PEM) != 1) {
    error = "tls: failed to load private key " + options.keyfile + ": " + OpenSslErrorText();
    return false;
  }
  if (SSL_CTX_check_private_key(&ctx) != 1) {
    error = "tls: private key does not match public key";
    return false;
  }
  return true;
}

}  // namespace

BoundServer::~BoundServer() = default;

core::Status BoundServer::Serve() {
  if (!status_.ok()) return status_;
  // A client that goes away mid-answer must end only its connection.
  std::signal(SIGPIPE, SIG_IGN);
  server_->listen_after_bind();
  return core::Error(where_ + ": serving stopped");
}

std::unique_ptr<BoundServer> BindHttp(CounterStore& store, const std::string& host, int port,
                                      const ConnectionLimits& limits) {
  std::unique_ptr<BoundServer> bound(new BoundServer());
  bound->port_ = port;
  bound->where_ = "listen tcp " + JoinHostPort(host, std::to_string(port));
  bound->server_ = std::make_unique<FrontDoorServer>(limits.max_body_bytes, nullptr, &modelfiles::SharedFolderWatch(),
                                                     limits.head_seconds);
  Configure(*bound->server_, store, kHttpTimeoutSeconds, limits.max_connections);
  bound->status_ = Bind(*bound->server_, host, port, bound->where_);
  if (bound->status_.ok()) bound->port_ = bound->server_->BoundPort();
  return bound;
}

std::unique_ptr<BoundServer> BindHttps(CounterStore& store, const HttpsOptions& options,
                                       const ConnectionLimits& limits) {
  std::unique_ptr<BoundServer> bound(new BoundServer());
  bound->where_ = "listen tcp " + options.addr;
  core::Result<HostPort> address = SplitHostPort(options.addr);
  if (!address.ok()) {
    bound->status_ = core::Error(bound->where_ + ": " + address.message());
    return bound;
  }
  bound->port_ = address->port;
  // Reading the files first names a missing or unreadable file plainly.
  for (const std::string& file : {options.certfile, options.keyfile}) {
    core::Result<std::string> content = core::ReadFile(file);
    if (!content.ok()) {
      bound->status_ = content.status();
      return bound;
    }
  }
  SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
  if (tls == nullptr) {
    bound->status_ = core::Error("tls: cannot set up TLS: " + OpenSslErrorText());
    return bound;
  }
  std::string tls_error;
  if (!SetUpTls(*tls, options, tls_error)) {
    SSL_CTX_free(tls);
    bound->status_ = core::Error(tls_error);
    return bound;
  }
  bound->server_ = std::make_unique<FrontDoorServer>(limits.max_body_bytes, tls, &modelfiles::SharedFolderWatch(),
                                                     limits.head_seconds);
  Configure(*bound->server_, store, kHttpsTimeoutSeconds, limits.max_connections);
  bound->status_ = Bind(*bound->server_, address->host, address->port, bound->where_);
  if (bound->status_.ok()) bound->port_ = bound->server_->BoundPort();
  return bound;
}

}  // namespace server
