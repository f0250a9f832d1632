/*
 * Runs each connection's task on its own detached thread and keeps a count of unfinished tasks
 * under a mutex, which shutdown waits on until it falls to zero.
 */
#include "server/thread_per_connection.h"

#include <system_error>
#include <thread>

#include "core/console.h"

namespace server {

ThreadPerConnection::ThreadPerConnection() : running_(std::make_shared<Running>()) {}

void ThreadPerConnection::enqueue(std::function<void()> fn) {
  {
    // Counted before the thread exists, so a shutdown that follows cannot see zero while the task
    // is still waiting to start.
    std::lock_guard<std::mutex> lock(running_->mutex);
    ++running_->count;
  }
  auto run = [running = running_, task = std::make_shared<std::function<void()>>(std::move(fn))] {
    (*task)();
    std::lock_guard<std::mutex> lock(running->mutex);
    --running->count;
    running->ended.notify_all();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error& e) {
    // Out of threads: serve this connection on the listening thread rather than drop it.
    console::Error(std::string("server - cannot start a thread: ") + e.what());
    run();
  }
}

void ThreadPerConnection::shutdown() {
  std::unique_lock<std::mutex> lock(running_->mutex);
  running_->ended.wait(lock, [&] { return running_->count == 0; });
}

}  // namespace server
