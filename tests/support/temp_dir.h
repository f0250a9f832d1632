// A fresh temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes text to a file, creating parent folders.
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
// The lines of text without their line ends; a final line end adds no line.
std::vector<std::string> SplitLines(const std::string& text);

// Runs fn with the working directory set to dir, restoring it afterwards.
// Not for use while other threads depend on the working directory.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path previous_;
};

}  // namespace testsupport
