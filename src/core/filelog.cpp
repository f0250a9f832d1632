#include "core/filelog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/console.h"
#include "core/syserror.h"

namespace writelogs {

void Writetarnlogs(std::string_view message) {
  static constexpr const char* kPath = "./tarnlogs/tarnlogs.txt";
  std::string entry = "[" + console::TimeStamp() + "] INFO [" + std::string(message) + "]\n";

  int fd = ::open(kPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  std::string open_error;
  if (fd < 0) {
    open_error = core::OsErrorText("open " + std::string(kPath), errno);
    console::PrintLine("ERROR: Cannot write to file: " + std::string(kPath) + ":," + open_error);
    // The write below fails on the closed descriptor, as a write to a file that
    // never opened does.
    console::PrintLine("ERROR: Cannot write to file: " + std::string(kPath) + "," +
                       core::OsErrorText("write " + std::string(kPath), EBADF));
    return;
  }
  // One append per entry, so concurrent entries never interleave within a line.
  ssize_t written = ::write(fd, entry.data(), entry.size());
  if (written != static_cast<ssize_t>(entry.size())) {
    int err = written < 0 ? errno : EIO;
    console::PrintLine("ERROR: Cannot write to file: " + std::string(kPath) + "," +
                       core::OsErrorText("write " + std::string(kPath), err));
  }
  ::close(fd);
}

}  // namespace writelogs
