#include "server/head_watcher.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace server {
namespace {

constexpr size_t kReadChunk = 16 * 1024;
constexpr int kEventsPerWait = 256;

// One connection's thread waiting for its head.
struct Waiter {
  std::string* buffer = nullptr;
  size_t start = 0;
  size_t max_bytes = 0;
  bool done = false;
  Watched outcome = Watched::kMayBeComplete;
  std::condition_variable woken;
};

bool HasEmptyLine(const std::string& buffer, size_t from) {
  for (size_t i = from; i < buffer.size(); ++i) {
    if (buffer[i] != '\n') continue;
    if (i + 1 < buffer.size() && buffer[i + 1] == '\n') return true;
    if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') return true;
  }
  return false;
}

class HeadWatcher {
 public:
  static HeadWatcher* Shared() {
    static HeadWatcher* const watcher = Start();
    return watcher;
  }

  Watched Wait(int sock, std::string& buffer, size_t start, size_t max_bytes,
               std::chrono::steady_clock::time_point deadline) {
    Waiter waiter;
    waiter.buffer = &buffer;
    waiter.start = start;
    waiter.max_bytes = max_bytes;
    std::unique_lock<std::mutex> lock(mutex_);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = sock;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, sock, &event) != 0) return Watched::kUnavailable;
    waiters_[sock] = &waiter;
    if (!waiter.woken.wait_until(lock, deadline, [&] { return waiter.done; })) {
      // The deadline passed: the watcher lets go of the socket and the buffer.
      Forget(sock);
      return Watched::kTimedOut;
    }
    return waiter.outcome;
  }

 private:
  static HeadWatcher* Start() {
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) return nullptr;
    auto* watcher = new HeadWatcher(epoll);  // lives as long as the process
    try {
      std::thread([watcher] { watcher->Run(); }).detach();
    } catch (const std::system_error&) {
      ::close(epoll);
      delete watcher;
      return nullptr;
    }
    return watcher;
  }

  explicit HeadWatcher(int epoll) : epoll_(epoll) {}

  void Forget(int sock) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, sock, nullptr);
    waiters_.erase(sock);
  }

  void Finish(int sock, Waiter& waiter, Watched outcome) {
    waiter.outcome = outcome;
    waiter.done = true;
    Forget(sock);
    waiter.woken.notify_one();
  }

  // Reads what sock has; decides whether its thread is to look again.
  void Take(int sock, Waiter& waiter) {
    std::string& buffer = *waiter.buffer;
    const size_t before = buffer.size();
    char chunk[kReadChunk];
    while (true) {
      const ssize_t n = ::recv(sock, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        buffer.append(chunk, static_cast<size_t>(n));
        if (buffer.size() - waiter.start > waiter.max_bytes) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // The end, or an error: what arrived before it is looked at first.
      Finish(sock, waiter, buffer.size() > before ? Watched::kMayBeComplete : Watched::kEnded);
      return;
    }
    // The last two bytes before the new ones may begin the empty line.
    const size_t from = std::max(waiter.start, before >= 2 ? before - 2 : size_t{0});
    if (buffer.size() - waiter.start > waiter.max_bytes || HasEmptyLine(buffer, from))
      Finish(sock, waiter, Watched::kMayBeComplete);
  }

  void Run() {
    epoll_event events[kEventsPerWait];
    while (true) {
      const int ready = ::epoll_wait(epoll_, events, kEventsPerWait, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      for (int i = 0; i < ready; ++i) {
        // A socket let go of since the wait (or one that took its number) is looked up afresh.
        auto waiter = waiters_.find(events[i].data.fd);
        if (waiter != waiters_.end()) Take(waiter->first, *waiter->second);
      }
    }
  }

  const int epoll_;
  std::mutex mutex_;
  std::unordered_map<int, Waiter*> waiters_;
};

}  // namespace

Watched WaitForHeadBytes(int sock, std::string& buffer, size_t start, size_t max_bytes,
                         std::chrono::steady_clock::time_point deadline) {
  HeadWatcher* watcher = HeadWatcher::Shared();
  if (watcher == nullptr) return Watched::kUnavailable;
  return watcher->Wait(sock, buffer, start, max_bytes, deadline);
}

}  // namespace server
