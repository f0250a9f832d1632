#include "server/front_door.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "modelfiles/folder_watch.h"
#include "server/chunked_body.h"
#include "server/connection.h"
#include "server/request_head.h"
#include "server/thread_per_connection.h"

namespace server {
namespace {

// How long a connection waiting for its next request polls the notices too.
constexpr time_t kNoticesWindowSeconds = 1;

// Answers of up to this size leave in one write.
constexpr size_t kAnswerBufferBytes = 64 * 1024;

// What the HTTP library reads of a request: the head we prepared, then the
// end. What it writes is gathered and sent to the client in one write (the
// library writes the head and the body separately, which would cost a second
// system call and a second packet); Flush sends the rest.
class HeadStream : public httplib::Stream {
 public:
  HeadStream(Connection& connection, std::string head) : connection_(connection), head_(std::move(head)) {}

  bool is_readable() const override { return offset_ < head_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    // The library reads the head's lines a byte at a time.
    if (size == 1 && offset_ < head_.size()) {
      *ptr = head_[offset_++];
      return 1;
    }
    size_t n = std::min(size, head_.size() - offset_);
    head_.copy(ptr, n, offset_);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    if (out_.size() >= kAnswerBufferBytes && !Flush()) return -1;
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    const Connection::Address& peer = connection_.Peer();
    ip = peer.ip;
    port = peer.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    const Connection::Address& local = connection_.Local();
    ip = local.ip;
    port = local.port;
  }
  socket_t socket() const override { return connection_.socket(); }

  // Sends what was gathered; false when the client cannot take it.
  bool Flush() {
    const bool sent = out_.empty() || connection_.WriteAll(out_);
    out_.clear();
    return sent;
  }

 private:
  Connection& connection_;
  std::string head_;
  size_t offset_ = 0;
  std::string out_;
};

const char* ReasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

std::string RefusalText(int status, const std::string& text) {
  const std::string body = text + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
         "\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "X-Content-Type-Options: nosniff\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

FrontDoorServer::FrontDoorServer(uint64_t max_body_bytes, SSL_CTX* tls, modelfiles::FolderWatch* notices,
                                 time_t head_seconds)
    : max_body_bytes_(max_body_bytes), head_seconds_(head_seconds), tls_(tls), notices_(notices) {}

FrontDoorServer::~FrontDoorServer() {
  if (tls_ != nullptr) SSL_CTX_free(tls_);
}

bool FrontDoorServer::BindToPort(const std::string& host, int port) {
  if (!bind_to_port(host, port)) return false;
  // The library listens with a backlog of 5; listening again only widens it.
  return ::listen(svr_sock_, SOMAXCONN) == 0;
}

int FrontDoorServer::BoundPort() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(svr_sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

bool FrontDoorServer::process_and_close_socket(socket_t sock) {
  if (const char* why = RefusalOnThisThread()) {
    RefuseUnserved(sock, why);
    return false;
  }
  Connection connection(sock, tls_, read_timeout_sec_, write_timeout_sec_);
  if (!connection.Handshake()) return false;
  // A connection waiting for its next request right after one looks at the
  // notices in the same poll (which saves its request that look) and takes in
  // each notice that comes meanwhile; after a while without a request it waits
  // for its input alone. Connections that stay idle (and new ones) then do not
  // all wake for every notice: with thousands of them, one notice woke each.
  Connection::AlsoPolled notices;
  if (notices_ != nullptr) notices.take = [this] {
    notices_->TakeNotices();
    return notices_->working();
  };
  const auto running = [this] { return is_running(); };
  for (size_t served = 0; served < keep_alive_max_count_; ++served) {
    notices.polled_with_input = false;
    bool arrived = false;
    time_t idle_seconds = keep_alive_timeout_sec_;
    if (served > 0 && notices_ != nullptr && idle_seconds > kNoticesWindowSeconds) {
      notices.fd = notices_->QueueToPoll();
      arrived = connection.WaitForData(kNoticesWindowSeconds, running, &notices);
      idle_seconds -= kNoticesWindowSeconds;
    }
    if (!arrived && !connection.WaitForData(idle_seconds, running)) break;
    std::optional<modelfiles::PolledLook> look;
    if (notices.polled_with_input) look.emplace(*notices_, notices.readable_with_input);
    if (ServeOneRequest(connection, served + 1 == keep_alive_max_count_) == After::kClose) break;
  }
  return true;
}

FrontDoorServer::After FrontDoorServer::ServeOneRequest(Connection& connection, bool last_on_connection) {
  std::string text;
  Connection::Read read = connection.ReadHead(kMaxRequestHeadBytes, text, head_seconds_);
  if (read == Connection::Read::kTimedOut) {
    Refuse(connection, 408, "request head not complete within " + std::to_string(head_seconds_) + " seconds");
    return After::kClose;
  }
  if (read == Connection::Read::kTooLong) {
    Refuse(connection, 431, "request head larger than " + std::to_string(kMaxRequestHeadBytes) + " bytes");
    return After::kClose;
  }
  if (read != Connection::Read::kOk) return After::kClose;
  core::Result<RequestHead> head = ParseRequestHead(text);
  if (!head.ok()) {
    Refuse(connection, 400, head.message());
    return After::kClose;
  }
  core::Result<Framing> framing = DecideFraming(*head);
  if (!framing.ok()) {
    Refuse(connection, 400, framing.message());
    return After::kClose;
  }
  const std::string too_large = "request body larger than " + std::to_string(max_body_bytes_) + " bytes";
  // An announced body over the cap is refused before a byte of it is read.
  if (framing->kind == BodyFraming::kLength && framing->length > max_body_bytes_) {
    Refuse(connection, 413, too_large);
    return After::kClose;
  }
  if (framing->expects_continue && framing->kind != BodyFraming::kNone &&
      !connection.WriteAll("HTTP/1.1 100 Continue\r\n\r\n"))
    return After::kClose;
  std::string body;
  if (framing->kind == BodyFraming::kLength) {
    if (connection.ReadExact(static_cast<size_t>(framing->length), body) != Connection::Read::kOk)
      return After::kClose;
  } else if (framing->kind == BodyFraming::kChunked) {
    switch (ReadChunkedBody(connection, max_body_bytes_, body)) {
      case ChunkedBody::kOk:
        break;
      case ChunkedBody::kTooLarge:
        Refuse(connection, 413, too_large);
        return After::kClose;
      case ChunkedBody::kMalformed:
        Refuse(connection, 400, "malformed chunked request body");
        return After::kClose;
      case ChunkedBody::kEnded:
        return After::kClose;
    }
  }

  HeadStream stream(connection, LibraryHead(*head));
  bool connection_closed = false;
  bool written = process_request(stream, last_on_connection, connection_closed, [&](httplib::Request& req) {
    // The request as it was sent: its method, its whole target, the headers
    // kept from the library, its body.
    req.method = head->method;
    req.target = head->target;
    for (const auto& [name, value] : head->headers) {
      if (IsGivenBack(name)) req.headers.emplace(name, value);
    }
    req.body = std::move(body);
  });
  if (!stream.Flush()) written = false;
  return written && !connection_closed && !last_on_connection ? After::kKeepOpen : After::kClose;
}

void FrontDoorServer::Refuse(Connection& connection, int status, const std::string& text) {
  connection.WriteAll(RefusalText(status, text));
  connection.CloseAfterRefusal();
}

void FrontDoorServer::RefuseUnserved(socket_t sock, const char* why) {
  // The listening thread runs this: nothing here may wait for the client.
  // Over TLS an answer needs a handshake first, so the connection is only closed.
  if (tls_ == nullptr) {
    char scratch[4096];
    // What already arrived is read, so that closing sends an end, not a reset.
    while (::recv(sock, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
    const std::string answer = RefusalText(503, why);
    (void)!::send(sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(sock, SHUT_WR);
  }
  ::close(sock);
}

}  // namespace server
