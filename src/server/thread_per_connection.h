// A task queue for the HTTP server that starts one detached thread for every
// connection, so a long training never holds up other requests. There is no
// queue: a connection beyond the cap of open ones, or one for which no thread
// can be started, is refused at once (the server answers it 503 without
// waiting for the client), so the listening thread never serves a connection.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace server {

// The cap of open connections when no other is set.
inline constexpr size_t kDefaultMaxConnections = 16384;

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(size_t max_connections = kDefaultMaxConnections);
  // Starts fn on a new thread; when the cap is reached or no thread can be
  // started, runs fn here with RefusalOnThisThread() set.
  void enqueue(std::function<void()> fn) override;
  // Waits until every connection thread has ended (the server stopped listening).
  void shutdown() override;

 private:
  struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    size_t count = 0;
    bool at_cap = false;  // the cap was reached and not left since (one WARN line each time)
  };
  // Counts a new connection in; false (and the WARN line once) at the cap.
  bool Admit();
  static void Leave(Running& running);
  static void Refuse(const std::function<void()>& fn, const char* why);

  const size_t max_connections_;
  // Shared with the threads, so a thread that ends after shutdown touches nothing freed.
  std::shared_ptr<Running> running_;
};

// While ThreadPerConnection runs a refused connection's task on the listening
// thread: why it is refused (the text of the 503 answer); else null.
const char* RefusalOnThisThread();

}  // namespace server
