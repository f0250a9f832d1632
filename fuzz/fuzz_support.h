// Helpers shared by the fuzz targets: a private scratch folder for readers
// that only take a path, and splitting one input into several texts.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// One scratch folder per process, on tmpfs when there is one so that the
// readers' file writes (and fsyncs) stay cheap. Removed when the process ends.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/tarn_fuzz_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static const std::string removed_at_exit = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed_at_exit, ignored);
    });
    return pattern;
  }();
  return dir;
}

// Writes text to name inside the scratch folder and returns the full path.
inline std::string WriteScratch(const std::string& name, std::string_view text) {
  const std::string path = ScratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) std::abort();
  return path;
}

// The input as text.
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Splits text at the first `separator` byte into at most `parts` pieces; the
// last piece keeps the rest. Missing pieces are empty.
inline std::vector<std::string> SplitInput(std::string_view text, char separator, size_t parts) {
  std::vector<std::string> out;
  while (out.size() + 1 < parts) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    out.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  out.emplace_back(text);
  out.resize(parts);
  return out;
}

}  // namespace fuzzsupport
