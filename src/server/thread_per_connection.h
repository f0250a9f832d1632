// A task queue for the HTTP server that starts one detached thread for every
// connection: no limit and no queue, so a long training never holds up other
// requests.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace server {

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  ThreadPerConnection();
  // Starts fn on a new thread; when no thread can be started, runs it here.
  void enqueue(std::function<void()> fn) override;
  // Waits until every connection thread has ended (the server stopped listening).
  void shutdown() override;

 private:
  struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
  };
  // Shared with the threads, so a thread that ends after shutdown touches nothing freed.
  std::shared_ptr<Running> running_;
};

}  // namespace server
