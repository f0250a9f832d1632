/*
 * Fills a ProcessStats by scanning the kernel's status text for three prefixes and then counting
 * the entries of the descriptor directory.
 */
#include "opsview/process_stats.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace opsview {
namespace {

// "VmRSS:     1234 kB" -> 1234 * 1024.
uint64_t Kilobytes(const std::string& line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return 0;
  try {
    // stoull skips the blanks after the colon and stops at the unit, so " 1234 kB" reads as 1234.
    return std::stoull(line.substr(colon + 1)) * 1024;
  } catch (...) {
    return 0;
  }
}

}  // namespace

ProcessStats ReadProcessStats() {
  ProcessStats stats;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      stats.resident_bytes = Kilobytes(line);
    } else if (line.rfind("VmSize:", 0) == 0) {
      stats.virtual_bytes = Kilobytes(line);
    } else if (line.rfind("Threads:", 0) == 0) {
      try {
        stats.threads = std::stoull(line.substr(8));
      } catch (...) {
        stats.threads = 0;
      }
    }
  }
  std::error_code ignored;
  // The error_code overloads keep a failure from throwing. The handle the iterator holds on the
  // directory is itself an entry and is counted.
  for (std::filesystem::directory_iterator it("/proc/self/fd", ignored), end; !ignored && it != end;
       it.increment(ignored))
    ++stats.open_files;
  return stats;
}

}  // namespace opsview
