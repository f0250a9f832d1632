// The trainings running now, with each family's progress, and the count of
// finished ones: what the operator's views (metrics, the web console) show.
// Entries are keyed by request number (core/request_scope.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace core::trainings {

struct FamilyProgress {
  std::string family;
  int done = 0;
  int total = 0;
};

struct RunningTraining {
  uint64_t request = 0;
  std::string csvfile;
  std::string depvar;
  std::chrono::system_clock::time_point started;
  double elapsed_seconds = 0;
  std::vector<FamilyProgress> families;  // in the order they first reported
};

// Enters a training for request (its entry ends with End).
void Begin(uint64_t request, std::string csvfile, std::string depvar);
// Removes the entry and counts one finished training.
void End(uint64_t request);
// Records that family has done of total candidates for the current thread's
// request; ignored when no training runs for it.
void ReportProgress(const std::string& family, int done, int total);

std::vector<RunningTraining> Running();
uint64_t FinishedCount();

}  // namespace core::trainings
