/*
 * Formats and prints how far a family's training has come; 12340 ms since the start shows as "12.3
 * s".
 */
#include "families/familyio/progress_line.h"

#include <fmt/format.h>

#include "core/console.h"

namespace familyio {

std::string ProgressText(std::string_view family, int done, int total,
                         std::chrono::steady_clock::time_point trainingStart,
                         std::chrono::steady_clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - trainingStart).count();
  return fmt::format("Progress {} - {} of {} candidates done, {:.1f} s into the training", family, done, total,
                     seconds);
}

void PrintProgress(std::string_view family, int done, int total,
                   std::chrono::steady_clock::time_point trainingStart) {
  // Leaving out the last argument makes the default read the clock at this call, so the time is
  // current for each line.
  console::Info(ProgressText(family, done, total, trainingStart));
}

}  // namespace familyio
