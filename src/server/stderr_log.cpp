/*
 * Sends text to standard error through unbuffered write calls, with or without a time stamp in
 * front.
 */
#include "server/stderr_log.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace server {

namespace {

void WriteAll(std::string_view text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    // write may take only part of the text, so the loop sends the rest; an error other than EINTR
    // drops it silently.
    ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void PrintToStderr(std::string_view text) { WriteAll(text); }

void LogToStderr(std::string_view text) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = stamp;
  line.append(text);
  if (line.back() != '\n') line.push_back('\n');
  WriteAll(line);
}

}  // namespace server
