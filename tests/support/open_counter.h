// Counts the opens of one file (the file as it is now, by inode), as the
// kernel reports them, by any process: shows whether a file was read again.
#pragma once

#include <string>

namespace testsupport {

class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path);
  ~OpenCounter();
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  bool ok() const { return watch_ >= 0; }
  // The opens since the last call. Take after each read: the kernel merges
  // an open into an unread one just like it.
  int Take();

 private:
  int fd_;
  int watch_ = -1;
};

}  // namespace testsupport
