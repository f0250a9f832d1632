/*
 * Reads files in bounded blocks and replaces files through a temporary one. ReadFileBlocks holds
 * the checks and the read loop; ReadFileAtMost collects its blocks into a string, and ReadFile
 * adds the data file limit. WriteFileAtomic writes, flushes and closes the temporary file before
 * renaming it, so path is not touched until the new content is complete.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "core/pause_point.h"
#include "core/random.h"
#include "core/syserror.h"

namespace core {

namespace {

Status NotRegular(const std::string& path) { return Error("open " + path + ": not a regular file"); }

// What a read could wait on without end or never finish. A folder is let
// through: its read fails at once with the system's own reason.
bool Unreadable(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode); }

}  // namespace

Status ReadFileBlocks(const std::string& path, size_t max_bytes,
                      const std::function<Status(std::string_view block)>& block) {
  // Looked at before opening, so that opening a device has no effect, and
  // again after (without waiting for a FIFO's writer), in case the path was
  // replaced in between.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && Unreadable(info.st_mode)) return NotRegular(path);
  // O_NONBLOCK keeps the open from waiting if the path has become a FIFO since the check above.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error(OsErrorText("open " + path, errno));
  if (::fstat(fd, &info) != 0 || Unreadable(info.st_mode)) {
    ::close(fd);
    return NotRegular(path);
  }
  // A known size over the limit is refused before any block is handed out. The loop still counts,
  // since a file can grow while it is read.
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return Error("read " + path + ": more than " + std::to_string(max_bytes) + " bytes");
  }
  char buffer[65536];
  size_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may change it.
      int err = errno;
      ::close(fd);
      return Error(OsErrorText("read " + path, err));
    }
    // total never exceeds max_bytes, so the subtraction cannot wrap, whereas adding n to total
    // might. With a limit of 100000 and a first block of 65536, the next read may bring at most
    // 34464.
    if (static_cast<size_t>(n) > max_bytes - total) {
      ::close(fd);
      return Error("read " + path + ": more than " + std::to_string(max_bytes) + " bytes");
    }
    total += static_cast<size_t>(n);
    // The empty block at the end of the file is passed on too, so the callback can finish its work
    // and its status becomes the result.
    Status handled = block(std::string_view(buffer, static_cast<size_t>(n)));
    if (!handled.ok() || n == 0) {
      ::close(fd);
      return handled;
    }
  }
}

Result<std::string> ReadFileAtMost(const std::string& path, size_t max_bytes) {
  std::string out;
  struct stat info {};
  // The size only serves to reserve memory; the limit itself is enforced by ReadFileBlocks.
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<uint64_t>(info.st_size) <= max_bytes) {
    out.reserve(static_cast<size_t>(info.st_size));
  }
  Status read = ReadFileBlocks(path, max_bytes, [&out](std::string_view block) {
    out.append(block);
    return Status::Ok();
  });
  if (!read.ok()) return read;
  return out;
}

Result<std::string> ReadFile(const std::string& path) { return ReadFileAtMost(path, kMaxDataFileBytes); }

Status WriteFileAtomic(const std::string& path, const std::string& bytes, mode_t mode) {
  // The temporary name extends path, so both lie in the same folder and rename does not have to
  // cross file systems. The process id and random number keep concurrent writers apart.
  std::string temp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(globalrng::Uint64() % 1000000007);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Error(OsErrorText("open " + path, errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return Error(OsErrorText("write " + path, err));
    }
    done += static_cast<size_t>(n);
  }
  // Close also when the flush fails, so no descriptor is left behind.
  int flushed = ::fsync(fd) == 0 ? 0 : errno;
  // The first failure is the one reported: a flush error takes precedence over a close error.
  int closed = ::close(fd) == 0 ? 0 : errno;
  if (flushed != 0 || closed != 0) {
    ::unlink(temp.c_str());
    return Error(OsErrorText("write " + path, flushed != 0 ? flushed : closed));
  }
  PausePoint("written", path);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Error(OsErrorText("rename " + path, err));
  }
  PausePoint("replaced", path);
  return Status::Ok();
}

// True for a folder as well, and false whenever stat fails, also when the path cannot be reached.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace core
