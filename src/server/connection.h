// One accepted client connection, plain or TLS, with a read buffer so that the
// request head can be looked at before anything is handed on.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace server {

class Connection {
 public:
  // Takes ownership of sock. With tls set, Handshake must succeed before use.
  // Every single read or write waits at most its time-out.
  Connection(int sock, SSL_CTX* tls, time_t read_timeout_seconds, time_t write_timeout_seconds);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Handshake();

  int socket() const { return sock_; }

  // The addresses of the two ends, looked up once per connection (they never
  // change); an empty ip and port 0 when they cannot be told.
  struct Address {
    std::string ip;
    int port = 0;
  };
  const Address& Peer() const;
  const Address& Local() const;

  // A descriptor polled together with the connection's input (the change
  // notices of the model files), so that the poll that waits for a request
  // also looks at it.
  struct AlsoPolled {
    int fd = -1;  // -1: none
    // Called when fd is readable while no input has arrived; it takes what is
    // there and tells whether fd is still to be polled.
    std::function<bool()> take;
    // Set by WaitForData: whether fd was polled with the input in the poll
    // that found the input, and whether fd was readable then.
    bool polled_with_input = false;
    bool readable_with_input = false;
  };

  // True once bytes are buffered or arrive within idle_seconds; gives up early
  // when keep_waiting turns false (checked whenever the wait wakes: the wait
  // is not cut into slices, so that thousands of idle connections cost no
  // wake-ups, which would come all at once for connections opened together).
  bool WaitForData(time_t idle_seconds, const std::function<bool()>& keep_waiting, AlsoPolled* also = nullptr);

  enum class Read { kOk, kTooLong, kEnded, kTimedOut };
  // The bytes up to and including the first empty line (CRLF or LF), at most
  // max_bytes of them; kTimedOut when they are not all there within
  // head_seconds of the call (0: only the read time-out applies).
  Read ReadHead(size_t max_bytes, std::string& head, time_t head_seconds = 0);
  // One line without its line end, at most max_bytes long.
  Read ReadLine(size_t max_bytes, std::string& line);
  // Exactly count bytes, appended to out.
  Read ReadExact(size_t count, std::string& out);

  bool WriteAll(const char* data, size_t size);
  bool WriteAll(const std::string& text) { return WriteAll(text.data(), text.size()); }

  // Ends the connection after an answer sent before the request was read in
  // full: stops sending, then discards what the client still sends for a short
  // while, so that the answer is not lost to a reset.
  void CloseAfterRefusal();

 private:
  // Appends whatever arrives next to the buffer; false at the end or on error.
  bool Fill();
  ssize_t ReceiveSome(char* data, size_t size);
  // Drops consumed bytes once they make up most of the buffer.
  void Compact();

  int sock_;
  time_t read_timeout_seconds_;
  mutable std::optional<Address> peer_;
  mutable std::optional<Address> local_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
  size_t start_ = 0;  // first unconsumed byte of buffer_
  bool shut_down_ = false;
};

}  // namespace server
