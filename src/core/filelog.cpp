#include "core/filelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/console.h"
#include "core/syserror.h"

namespace writelogs {
namespace {

// How many rotated files are kept beside the log: tarnlogs.txt.1 (newest) to .3.
constexpr int kRotatedKept = 3;

// TARNLOGMAXBYTES from the environment; 0 (never rotate) when unset or not a
// positive number.
uint64_t RotationSize() {
  const char* value = std::getenv("TARNLOGMAXBYTES");
  if (value == nullptr) return 0;
  const std::string_view text(value);
  uint64_t bytes = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  return ec == std::errc() && end == text.data() + text.size() ? bytes : 0;
}

// Moves the log aside when the entry would take it beyond the size limit.
// Failures leave the log growing: rotation never costs an entry.
void RotateIfFull(const char* path, size_t entry_size) {
  const uint64_t limit = RotationSize();
  if (limit == 0) return;
  static std::mutex rotation;
  std::lock_guard<std::mutex> lock(rotation);
  struct stat info {};
  if (::stat(path, &info) != 0 || info.st_size == 0) return;
  if (static_cast<uint64_t>(info.st_size) + entry_size <= limit) return;
  const std::string base(path);
  for (int i = kRotatedKept - 1; i >= 1; --i)
    (void)::rename((base + "." + std::to_string(i)).c_str(), (base + "." + std::to_string(i + 1)).c_str());
  (void)::rename(path, (base + ".1").c_str());
}

}  // namespace

void Writetarnlogs(std::string_view message) {
  static constexpr const char* kPath = "./tarnlogs/tarnlogs.txt";
  std::string entry = "[" + console::TimeStamp() + "] INFO [" + std::string(message) + "]\n";

  RotateIfFull(kPath, entry.size());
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
