// A task queue for the HTTP server that gives every connection a thread of its
// own at once, so a long training never holds up other requests. There is no
// queue: a connection beyond the cap of open ones, or one for which no thread
// can be had, is refused at once (the server answers it 503 without waiting
// for the client), so the listening thread never serves a connection.
//
// A thread whose connection ended waits a while for the next connection
// instead of ending: clients that come and go (a slow client cut off by the
// head deadline and opening again, a client per request) then cost no thread
// start and end each, with their stack mapped and unmapped, which also
// interrupts every processor serving the other connections.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace server {

// The cap of open connections when no other is set.
inline constexpr size_t kDefaultMaxConnections = 16384;
// At most this many threads wait for a connection, each at most this long.
inline constexpr size_t kMaxWaitingThreads = 256;
inline constexpr std::chrono::seconds kThreadWaitsFor{30};

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(size_t max_connections = kDefaultMaxConnections);
  // Hands fn to a waiting thread, else starts a new one for it; when the cap
  // is reached or no thread can be started, runs fn here with
  // RefusalOnThisThread() set.
  void enqueue(std::function<void()> fn) override;
  // Waits until every connection has ended (the server stopped listening);
  // the waiting threads end then too.
  void shutdown() override;

 private:
  // A thread between connections, waiting for the next one's task.
  struct Waiting {
    std::condition_variable wake;
    std::function<void()> task;  // set by enqueue; empty while it waits
    bool quit = false;
  };
  struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    size_t count = 0;
    bool at_cap = false;     // the cap was reached and not left since (one WARN line each time)
    bool stopping = false;   // shutdown: no thread waits for another connection
    std::vector<std::shared_ptr<Waiting>> waiting;  // the most recent last
  };
  // Counts a new connection in; false (and the WARN line once) at the cap.
  bool Admit();
  static void Leave(Running& running);
  static void Refuse(const std::function<void()>& fn, const char* why);
  // Runs task, then each next task handed to this thread while it waits.
  static void Serve(const std::shared_ptr<Running>& running, std::function<void()> task);
  // The next task for this thread, empty when it is to end.
  static std::function<void()> WaitForNext(Running& running);

  const size_t max_connections_;
  // Shared with the threads, so a thread that ends after shutdown touches nothing freed.
  std::shared_ptr<Running> running_;
};

// While ThreadPerConnection runs a refused connection's task on the listening
// thread: why it is refused (the text of the 503 answer); else null.
const char* RefusalOnThisThread();

}  // namespace server
