// A plain TCP connection to the service on loopback, for tests that send
// bytes the HTTP client would not (partial heads, trickled bytes, idle
// connections) and read the answer as it comes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct RawReply {
  int status = 0;
  std::string head;
  std::string body;
};

// A plain TCP connection to the service; reads give up after a minute so that
// a request the service never answers fails the test instead of hanging it.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{60, 0};
    ::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(sock_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(sock_); }
  bool connected() const { return connected_; }
  int socket() const { return sock_; }

  // Whether an answer (or the end) has arrived, waiting at most milliseconds.
  bool Readable(int milliseconds) {
    if (!buffer_.empty()) return true;
    pollfd watch{sock_, POLLIN, 0};
    return ::poll(&watch, 1, milliseconds) > 0;
  }

  // Everything up to the service's end of the connection (or the minute's guard).
  std::string ReceiveToEnd() {
    while (Fill()) {
    }
    std::string all;
    all.swap(buffer_);
    return all;
  }

  bool Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(sock_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // One answer: the head, then Content-Length bytes of body (none for HEAD).
  RawReply Receive(bool head_request = false) {
    RawReply reply;
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return reply;
    }
    reply.head = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    std::sscanf(reply.head.c_str(), "HTTP/1.%*d %d", &reply.status);
    size_t length = 0;
    size_t at = reply.head.find("Content-Length: ");
    if (at != std::string::npos && !head_request) length = std::stoul(reply.head.substr(at + 16));
    while (buffer_.size() < length) {
      if (!Fill()) return reply;
    }
    reply.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return reply;
  }

 private:
  bool Fill() {
    char chunk[4096];
    ssize_t n = ::recv(sock_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int sock_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

}  // namespace testsupport
