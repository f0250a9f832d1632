/*
 * Turns each accepted connection's task into work on a thread of its own, or runs it at once as a
 * refusal. A task is counted in by Admit, then handed to a waiting thread or a new one; Serve runs
 * it, counts it out and waits for another. The count, the cap flag and the waiting list are shared
 * under one mutex, which is never held while a task runs.
 */
#include "server/thread_per_connection.h"

#include <system_error>
#include <thread>

#include "core/console.h"

namespace server {
namespace {

thread_local const char* refusal = nullptr;

constexpr const char* kTooMany = "too many open connections";
constexpr const char* kNoThread = "no thread can be started for the connection";

}  // namespace

const char* RefusalOnThisThread() { return refusal; }

ThreadPerConnection::ThreadPerConnection(size_t max_connections)
    : max_connections_(max_connections), running_(std::make_shared<Running>()) {}

void ThreadPerConnection::Refuse(const std::function<void()>& fn, const char* why) {
  refusal = why;
  fn();
  refusal = nullptr;
}

bool ThreadPerConnection::Admit() {
  bool first_at_cap = false;
  {
    std::lock_guard<std::mutex> lock(running_->mutex);
    // With a cap of 2, the third connection is refused with a WARN line and a fourth silently;
    // once one leaves, the next admission clears at_cap, so a later refusal warns again.
    if (running_->count < max_connections_) {
      ++running_->count;
      running_->at_cap = false;
      return true;
    }
    first_at_cap = !running_->at_cap;
    running_->at_cap = true;
  }
  if (first_at_cap) {
    console::Warn("server - " + std::to_string(max_connections_) +
                  " connections are open, as many as MAXCONNECTIONS allows; new ones are answered 503");
  }
  return false;
}

void ThreadPerConnection::Leave(Running& running) {
  std::lock_guard<std::mutex> lock(running.mutex);
  --running.count;
  running.ended.notify_all();
}

std::function<void()> ThreadPerConnection::WaitForNext(Running& running) {
  std::unique_lock<std::mutex> lock(running.mutex);
  if (running.stopping || running.waiting.size() >= kMaxWaitingThreads) return {};
  auto me = std::make_shared<Waiting>();
  running.waiting.push_back(me);
  me->wake.wait_for(lock, kThreadWaitsFor, [&] { return me->task || me->quit; });
  // Tests the task, not the clock: one handed over just as the wait ran out is still served, since
  // enqueue has already counted it and taken this entry off the list.
  if (!me->task) {
    // Timed out or told to quit: no longer to be handed anything.
    std::erase(running.waiting, me);
    return {};
  }
  return std::move(me->task);
}

void ThreadPerConnection::Serve(const std::shared_ptr<Running>& running, std::function<void()> task) {
  while (task) {
    task();
    task = {};  // what the connection held goes before the wait
    // Counting out before waiting frees the slot and lets shutdown see zero while threads idle.
    Leave(*running);
    task = WaitForNext(*running);
  }
}

void ThreadPerConnection::enqueue(std::function<void()> fn) {
  if (!Admit()) {
    Refuse(fn, kTooMany);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(running_->mutex);
    if (!running_->waiting.empty()) {
      // Removing the entry under the lock keeps a second task from overwriting this one.
      std::shared_ptr<Waiting> next = std::move(running_->waiting.back());
      running_->waiting.pop_back();
      next->task = std::move(fn);
      next->wake.notify_one();
      return;
    }
  }
  // Shared with the lambda so that the task is still here to refuse when the thread cannot start.
  auto task = std::make_shared<std::function<void()>>(std::move(fn));
  try {
    std::thread([running = running_, task] { Serve(running, std::move(*task)); }).detach();
  } catch (const std::system_error& e) {
    console::Error(std::string("server - cannot start a thread: ") + e.what());
    Leave(*running_);
    Refuse(*task, kNoThread);
  }
}

void ThreadPerConnection::shutdown() {
  std::unique_lock<std::mutex> lock(running_->mutex);
  running_->ended.wait(lock, [&] { return running_->count == 0; });
  // A thread that has left but is not yet waiting sees this flag and ends.
  running_->stopping = true;
  for (const std::shared_ptr<Waiting>& waiting : running_->waiting) {
    waiting->quit = true;
    waiting->wake.notify_one();
  }
  running_->waiting.clear();
}

}  // namespace server
