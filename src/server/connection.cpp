#include "server/connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "server/head_watcher.h"

namespace server {
namespace {

constexpr size_t kReadChunk = 16 * 1024;
// After a refusal, what the client still sends is read and dropped while it
// keeps coming (at most this long), so that it can finish sending and read the
// answer instead of meeting a reset.
constexpr auto kRefusalDrain = std::chrono::seconds(5);
constexpr suseconds_t kRefusalQuietMicroseconds = 200 * 1000;

void SetTimeout(int sock, int option, time_t seconds, suseconds_t microseconds = 0) {
  timeval tv{};
  tv.tv_sec = seconds;
  tv.tv_usec = microseconds;
  ::setsockopt(sock, SOL_SOCKET, option, &tv, sizeof tv);
}

using AddressCall = int (*)(int, sockaddr*, socklen_t*);

Connection::Address LookUp(AddressCall call, int sock) {
  Connection::Address out;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (call(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return out;
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return out;
  out.ip = host;
  out.port = std::atoi(service);
  return out;
}

}  // namespace

const Connection::Address& Connection::Peer() const {
  // A failed lookup is stored as well, as an empty address, and is not tried again.
  if (!peer_) peer_ = LookUp(::getpeername, sock_);
  return *peer_;
}

const Connection::Address& Connection::Local() const {
  if (!local_) local_ = LookUp(::getsockname, sock_);
  return *local_;
}

Connection::Connection(int sock, SSL_CTX* tls, time_t read_timeout_seconds, time_t write_timeout_seconds)
    : sock_(sock), read_timeout_seconds_(read_timeout_seconds) {
  SetTimeout(sock_, SO_RCVTIMEO, read_timeout_seconds);
  SetTimeout(sock_, SO_SNDTIMEO, write_timeout_seconds);
  if (tls != nullptr) ssl_ = SSL_new(tls);
}

Connection::~Connection() {
  if (ssl_ != nullptr) {
    // Skipped after CloseAfterRefusal, which has already sent the TLS closing message. It must go
    // out before the socket is closed.
    if (!shut_down_) SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  ::shutdown(sock_, SHUT_RDWR);
  ::close(sock_);
}

bool Connection::Handshake() {
  if (ssl_ == nullptr) return true;
  if (SSL_set_fd(ssl_, sock_) != 1) return false;
  if (SSL_accept(ssl_) == 1) return true;
  // A failed handshake must not send a close_notify on the way out.
  SSL_free(ssl_);
  // Keeps the destructor from freeing the session twice. The object is then fit only to be
  // destroyed, since a null ssl_ makes the other calls use the bare socket.
  ssl_ = nullptr;
  return false;
}

bool Connection::WaitForData(time_t idle_seconds, const std::function<bool()>& keep_waiting, AlsoPolled* also) {
  if (also != nullptr) also->polled_with_input = also->readable_with_input = false;
  if (start_ < buffer_.size()) return true;
  if (ssl_ != nullptr && SSL_pending(ssl_) > 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(idle_seconds);
  int also_fd = also != nullptr ? also->fd : -1;
  while (keep_waiting()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watch[2] = {{sock_, POLLIN, 0}, {also_fd, POLLIN, 0}};
    int ready = ::poll(watch, also_fd >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left.count(), std::numeric_limits<int>::max())));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const bool also_readable = also_fd >= 0 && watch[1].revents != 0;
    if (watch[0].revents != 0) {
      if (also_fd >= 0) {
        also->polled_with_input = true;
        also->readable_with_input = also_readable;
      }
      return true;
    }
    if (also_readable && !also->take()) also_fd = -1;
  }
  return false;
}

Connection::Read Connection::ReadHead(size_t max_bytes, std::string& head, time_t head_seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(head_seconds);
  // Each wait for more of the head is cut to what is left of the deadline;
  // the connection's own read time-out comes back once the head is read.
  bool shortened = false;
  struct Restore {
    Connection& connection;
    bool& shortened;
    ~Restore() {
      if (shortened) SetTimeout(connection.sock_, SO_RCVTIMEO, connection.read_timeout_seconds_);
    }
  } restore{*this, shortened};
  // Empty lines before a request are allowed and skipped.
  size_t scanned = start_;
  bool filled = false;  // this call read from the socket already
  while (true) {
    while (scanned < buffer_.size() && scanned == start_ && (buffer_[scanned] == '\r' || buffer_[scanned] == '\n'))
      start_ = ++scanned;
    for (; scanned < buffer_.size(); ++scanned) {
      if (buffer_[scanned] != '\n') continue;
      size_t next = scanned + 1;
      bool blank = next < buffer_.size() && buffer_[next] == '\n';
      bool blank_crlf = next + 1 < buffer_.size() && buffer_[next] == '\r' && buffer_[next + 1] == '\n';
      if (!blank && !blank_crlf) continue;
      size_t end = next + (blank ? 1 : 2);
      if (end - start_ > max_bytes) return Read::kTooLong;
      head.assign(buffer_, start_, end - start_);
      start_ = end;
      Compact();
      return Read::kOk;
    }
    // The last two bytes may begin the empty line: look at them again.
    scanned = std::max(start_, scanned >= 2 ? scanned - 2 : 0);
    if (buffer_.size() - start_ > max_bytes) return Read::kTooLong;
    if (head_seconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Read::kTimedOut;
      // A head that did not come in one piece may come a byte at a time: the
      // shared watcher reads the rest, and this thread sleeps until it may be
      // complete (over TLS the thread reads on, since the bytes need its session).
      if (filled && ssl_ == nullptr) {
        const Watched watched = WaitForHeadBytes(sock_, buffer_, start_, max_bytes, deadline);
        if (watched == Watched::kMayBeComplete) continue;
        if (watched == Watched::kTimedOut) return Read::kTimedOut;
        if (watched == Watched::kEnded) return Clock::now() >= deadline ? Read::kTimedOut : Read::kEnded;
      }
      if (left < int64_t{read_timeout_seconds_} * 1000000) {
        SetTimeout(sock_, SO_RCVTIMEO, static_cast<time_t>(left / 1000000),
                   static_cast<suseconds_t>(left % 1000000));
        shortened = true;
      }
    }
    // A peer that closes makes the read return 0 without setting errno: an
    // EAGAIN left from an earlier call must not read as the deadline passing.
    errno = 0;
    if (!Fill()) {
      const bool waited_out = shortened && (errno == EAGAIN || errno == EWOULDBLOCK);
      return waited_out || (head_seconds > 0 && Clock::now() >= deadline) ? Read::kTimedOut : Read::kEnded;
    }
    filled = true;
  }
}

Connection::Read Connection::ReadLine(size_t max_bytes, std::string& line) {
  size_t scanned = start_;
  while (true) {
    size_t end = buffer_.find('\n', scanned);
    if (end != std::string::npos) {
      size_t length = end - start_;
      if (length > 0 && buffer_[end - 1] == '\r') --length;
      if (length > max_bytes) return Read::kTooLong;
      line.assign(buffer_, start_, length);
      start_ = end + 1;
      Compact();
      return Read::kOk;
    }
    // The bytes so far hold no LF, so the next search starts at the new ones. Fill only appends,
    // which keeps this position valid.
    scanned = buffer_.size();
    // The two extra bytes leave room for a CR LF still on its way: with max_bytes 0 a lone CR is
    // not yet too long.
    if (buffer_.size() - start_ > max_bytes + 2) return Read::kTooLong;
    if (!Fill()) return Read::kEnded;
  }
}

Connection::Read Connection::ReadExact(size_t count, std::string& out) {
  size_t buffered = std::min(count, buffer_.size() - start_);
  out.append(buffer_, start_, buffered);
  start_ += buffered;
  Compact();
  size_t missing = count - buffered;
  while (missing > 0) {
    size_t before = out.size();
    // Grows by at most 16 KiB a step, so a large count takes memory only as its data arrives.
    out.resize(before + std::min(missing, kReadChunk));
    ssize_t n = ReceiveSome(out.data() + before, out.size() - before);
    if (n <= 0) {
      // Removes the unfilled part; what was received before stays in out.
      out.resize(before);
      return Read::kEnded;
    }
    out.resize(before + static_cast<size_t>(n));
    missing -= static_cast<size_t>(n);
  }
  return Read::kOk;
}

bool Connection::WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n;
    if (ssl_ != nullptr) {
      // SSL_write takes an int length, so a larger answer goes out in pieces of at most 1 MiB.
      int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
      n = SSL_write(ssl_, data, chunk);
    } else {
      // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and by default
      // end the process.
      n = ::send(sock_, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void Connection::CloseAfterRefusal() {
  // Has to precede the shutdown below, after which nothing more can be sent.
  if (ssl_ != nullptr) SSL_shutdown(ssl_);
  shut_down_ = true;
  ::shutdown(sock_, SHUT_WR);
  SetTimeout(sock_, SO_RCVTIMEO, 0, kRefusalQuietMicroseconds);
  const auto deadline = std::chrono::steady_clock::now() + kRefusalDrain;
  char scratch[kReadChunk];
  while (std::chrono::steady_clock::now() < deadline) {
    // Reads the bare socket even under TLS, since the bytes are thrown away and need no
    // decrypting. A silence of 200 ms makes it fail and ends the loop.
    ssize_t n = ::recv(sock_, scratch, sizeof scratch, 0);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
}

bool Connection::Fill() {
  char chunk[kReadChunk];
  ssize_t n = ReceiveSome(chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer_.append(chunk, static_cast<size_t>(n));
  return true;
}

ssize_t Connection::ReceiveSome(char* data, size_t size) {
  if (ssl_ != nullptr) return SSL_read(ssl_, data, static_cast<int>(std::min<size_t>(size, 1 << 20)));
  while (true) {
    ssize_t n = ::recv(sock_, data, size, 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void Connection::Compact() {
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > kReadChunk && start_ * 2 > buffer_.size()) {
    // Moves fewer bytes than it drops, which keeps the copying cheap: with 50000 bytes held and
    // 30000 consumed, 20000 move to the front. With 10000 consumed nothing moves yet.
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

}  // namespace server
