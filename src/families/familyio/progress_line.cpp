/*
 * Turns a count of finished candidates into a console line and a record on the board of running
 * trainings. The text is built apart from the printing and takes the current time as an argument,
 * so it can be produced for a chosen moment.
 */
#include "families/familyio/progress_line.h"

#include <fmt/format.h>

#include "core/console.h"
#include "core/request_scope.h"
#include "core/training_board.h"

namespace familyio {

std::string ProgressText(std::string_view family, int done, int total,
                         std::chrono::steady_clock::time_point trainingStart,
                         std::chrono::steady_clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - trainingStart).count();
  std::string text = fmt::format("Progress {} - {} of {} candidates done, {:.1f} s into the training", family,
                                 done, total, seconds);
  // Two trainings at once are told apart by the request each works for.
  const uint64_t request = core::request::CurrentId();
  // Id 0 means no request. The suffix also needs RequestsNamedInLines to hold, so a line can lack
  // it even inside a request.
  if (request != 0 && core::request::RequestsNamedInLines()) text += fmt::format(" - request {}", request);
  return text;
}

void PrintProgress(std::string_view family, int done, int total,
                   std::chrono::steady_clock::time_point trainingStart) {
  core::trainings::ReportProgress(std::string(family), done, total);
  console::Info(ProgressText(family, done, total, trainingStart));
}

}  // namespace familyio
