/*
 * Counts open events by draining a non-blocking inotify descriptor, so a call returns at once when
 * nothing is queued.
 */
#include "support/open_counter.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

OpenCounter::OpenCounter(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  watch_ = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
}

OpenCounter::~OpenCounter() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenCounter::Take() {
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & IN_OPEN) ++opens;
      // Records vary in length: event->len bytes of name follow the fixed header, so the step must
      // include both.
      at += sizeof(inotify_event) + event->len;
    }
  }
  return opens;
}

}  // namespace testsupport
