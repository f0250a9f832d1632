/*
 * Builds a step from the moment and the file name and halts the calling thread when an environment
 * variable names that step; in other builds the function is empty.
 */
#include "core/pause_point.h"

#ifdef TARN_SANITIZER_BUILD

#include <unistd.h>

#include <cstdlib>

namespace core {

void PausePoint(std::string_view moment, const std::string& path) {
  const char* wanted = std::getenv("TARN_PAUSE_AT");
  if (wanted == nullptr) return;
  const size_t slash = path.rfind('/');
  const std::string step =
      std::string(moment) + ":" + (slash == std::string::npos ? path : path.substr(slash + 1));
  if (step != wanted) return;
  const std::string marker = "PAUSED AT " + step + "\n";
  // Written straight to the descriptor, so the marker cannot linger in a stdio buffer while the
  // thread sleeps.
  [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, marker.data(), marker.size());
  // pause() returns after a handled signal, hence the loop.
  for (;;) ::pause();
}

}  // namespace core

#else

namespace core {

void PausePoint(std::string_view, const std::string&) {}

}  // namespace core

#endif
