/*
 * Builds the line for one answered request and sends the same text to the log file and the
 * console. LogRequest does not ask RequestLogEnabled itself; that is left to its caller.
 */
#include "opsview/request_log.h"

#include <fmt/format.h>

#include <cstdlib>

#include "core/console.h"
#include "core/filelog.h"

namespace opsview {

bool RequestLogEnabled() {
  // The static is set on the first call, so later changes to the environment have no effect.
  static const bool enabled = [] {
    const char* value = std::getenv("TARNREQUESTLOG");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return enabled;
}

std::string RequestLine(uint64_t id, std::string_view endpoint, std::string_view key, int status,
                        std::chrono::nanoseconds took) {
  // A key comes from the request: blanks and brackets would make the line
  // ambiguous, so they are shown as "_".
  std::string shown(key.empty() ? std::string_view("-") : key);
  for (char& c : shown) {
    // Where char is signed, the bytes of a non-ASCII letter are negative and would pass as control
    // characters; the cast keeps them unchanged.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x21 || u == 0x7f || c == '[' || c == ']') c = '_';
  }
  return fmt::format("request {} {} key={} outcome={} duration={:.6f}s", id, endpoint, shown, status,
                     std::chrono::duration<double>(took).count());
}

void LogRequest(uint64_t id, std::string_view endpoint, std::string_view key, int status,
                std::chrono::nanoseconds took) {
  const std::string line = RequestLine(id, endpoint, key, status, took);
  writelogs::Writetarnlogs(line);
  console::RequestInfo(line);
}

}  // namespace opsview
