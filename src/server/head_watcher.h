// Watches the sockets of clients that send their request head slowly, so
// that their connection threads sleep until the head is there instead of
// waking for every few bytes: one thread reads what the slow clients send,
// for all of them, into each connection's buffer, and wakes a connection's
// thread when its head may be complete (an empty line arrived), grew past
// the head cap, or the client ended or failed. The head deadline stays the
// connection thread's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace server {

enum class Watched {
  kMayBeComplete,  // an empty line or more than the cap arrived: look at the head again
  kEnded,          // the client ended the connection, or reading failed
  kTimedOut,       // the deadline passed first
  kUnavailable,    // no watching thread: read on the connection's own thread
};

// Appends what arrives on the plain socket sock to buffer (whose unread part
// starts at start) until an empty line ("\n\n" or "\n\r\n") is in it after
// start, more than max_bytes are unread, the client ends, or deadline.
// buffer is not touched by anyone else meanwhile.
Watched WaitForHeadBytes(int sock, std::string& buffer, size_t start, size_t max_bytes,
                         std::chrono::steady_clock::time_point deadline);

}  // namespace server
