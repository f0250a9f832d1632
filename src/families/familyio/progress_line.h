// The line a model family prints each time one more of its candidates is done,
// so that a long training is visibly moving on the console.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace familyio {

// "Progress <family> - <done> of <total> candidates done, <s> s into the
// training" (seconds with one decimal since trainingStart), followed by
// " - request <n>" when the thread works for a request (core/request_scope.h).
std::string ProgressText(std::string_view family, int done, int total,
                         std::chrono::steady_clock::time_point trainingStart,
                         std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// Prints ProgressText as an INFO line and records the progress on the board of
// running trainings (core/training_board.h).
void PrintProgress(std::string_view family, int done, int total,
                   std::chrono::steady_clock::time_point trainingStart);

}  // namespace familyio
